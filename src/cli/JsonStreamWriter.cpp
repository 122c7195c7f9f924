#include "cli/JsonStreamWriter.h"

namespace {
constexpr std::size_t FlushSize = 1 << 20;
constexpr std::size_t IndentStep = 2;

bool NeedsEscape(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; }
}  // namespace

// Escaped as nlohmann escapes without ensure_ascii: the quote, the backslash and the
// control characters (short forms where JSON has them, else \u00xx in lower case);
// every other byte, UTF-8 sequences included, as it is.
void TJsonStreamWriter::AppendQuoted(std::string_view utf8) {
    static constexpr char Hex[] = "0123456789abcdef";
    FBuffer += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (!NeedsEscape(c))
            continue;
        FBuffer.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': FBuffer += "\\\""; break;
        case '\\': FBuffer += "\\\\"; break;
        case '\b': FBuffer += "\\b"; break;
        case '\f': FBuffer += "\\f"; break;
        case '\n': FBuffer += "\\n"; break;
        case '\r': FBuffer += "\\r"; break;
        case '\t': FBuffer += "\\t"; break;
        default: {
            const auto byte = static_cast<unsigned char>(c);
            const char escaped[] = {'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 15]};
            FBuffer.append(escaped, sizeof escaped);
        }
        }
    }
    FBuffer.append(utf8.data() + run, utf8.size() - run);
    Append("\"");
}

void TJsonStreamWriter::Append(std::string_view text) {
    FBuffer.append(text);
    if (FBuffer.size() >= FlushSize)
        Flush();
}

void TJsonStreamWriter::Flush() {
    FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
    FBuffer.clear();
}

void TJsonStreamWriter::Indent(std::size_t levels) { FBuffer.append(levels * IndentStep, ' '); }

// Inside a container every value but the first follows a comma; each stands on a
// line of its own, one step further in than the container.
void TJsonStreamWriter::BeforeValue() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (FOpenCounts.empty())
        return;
    Append(FOpenCounts.back()++ == 0 ? "\n" : ",\n");
    Indent(FOpenCounts.size());
}

void TJsonStreamWriter::Open(char bracket) {
    BeforeValue();
    Append(std::string_view(&bracket, 1));
    FOpenCounts.push_back(0);
}

// An empty container closes on its own line ("{}", "[]").
void TJsonStreamWriter::Close(char bracket) {
    const bool empty = FOpenCounts.back() == 0;
    FOpenCounts.pop_back();
    if (!empty) {
        Append("\n");
        Indent(FOpenCounts.size());
    }
    Append(std::string_view(&bracket, 1));
}

void TJsonStreamWriter::BeginObject() { Open('{'); }
void TJsonStreamWriter::EndObject() { Close('}'); }
void TJsonStreamWriter::BeginArray() { Open('['); }
void TJsonStreamWriter::EndArray() { Close(']'); }

void TJsonStreamWriter::Key(std::string_view key) {
    BeforeValue();
    AppendQuoted(key);
    Append(": ");
    FAfterKey = true;
}

void TJsonStreamWriter::String(std::string_view utf8) {
    BeforeValue();
    AppendQuoted(utf8);
}

void TJsonStreamWriter::Integer(std::int64_t value) {
    BeforeValue();
    Append(std::to_string(value));
}

void TJsonStreamWriter::Boolean(bool value) {
    BeforeValue();
    Append(value ? "true" : "false");
}
