#pragma once
// Writes one JSON document as it is produced, in the very layout of nlohmann's
// dump(2): a document far bigger than memory would hold as a tree goes out piece by
// piece. Values are written in the order of the calls; the caller keeps the nesting
// right (a key before every value inside an object, none inside an array). Texts
// must be valid UTF-8, as the converter from UTF-16 writes them.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class TJsonStreamWriter {
public:
    explicit TJsonStreamWriter(std::ostream& out) : FOut(out) {}
    TJsonStreamWriter(const TJsonStreamWriter&) = delete;
    TJsonStreamWriter& operator=(const TJsonStreamWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);   // UTF-8
    void String(std::string_view utf8);
    void Integer(std::int64_t value);
    void Boolean(bool value);
    // Hands what is buffered to the stream (also done whenever the buffer fills).
    void Flush();

private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void Indent(std::size_t levels);
    void Append(std::string_view text);
    void AppendQuoted(std::string_view utf8);

    std::ostream& FOut;
    std::string FBuffer;
    std::vector<std::size_t> FOpenCounts;   // values written so far in each open container
    bool FAfterKey = false;
};
