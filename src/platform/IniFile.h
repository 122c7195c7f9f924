#pragma once
// Private-profile (INI) files. Reads never fail (a missing file or key gives the
// default); a write rewrites the key's line in place, else adds the key at the end
// of its section, else appends the section, keeping every other byte of the file.
// New lines end with CR LF. Writes go through a temporary file (the owner's alone
// until complete) and a rename; writers of one file take turns, threads of this
// process and other processes alike (flock), so none loses another's key.
#include "platform/Exception.h"

#include <cstdint>
#include <string>

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
    const std::string& FileName() const { return FFileName; }

    // Strings are 8-bit, as stored. At most `sizeLimit` bytes are returned.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue, std::size_t sizeLimit = 2047) const;
    // Decimal, or hexadecimal after "0x"; a value that is not a number reads 0.
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    // Raises EIniFileException "Unable to write to <file name>" when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

private:
    std::string FFileName;
};
