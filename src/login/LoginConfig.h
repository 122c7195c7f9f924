#pragma once
// The remembered login in "config.xml" beside the executable: an INI file (not XML)
// with section "LC", key "1" the user name and "2" the password, each Base64 of the
// ANSI bytes exactly as typed, and "3" the remember box (1 or 0). The file holds a
// password, so it is kept readable and writable by its owner only.
#include <string>

struct TLoginConfig {
    std::u16string LoginName;
    std::u16string LoginPassword;
    bool SavePassword = false;
};

// <executable folder>config.xml
std::string LoginConfigFileName();

// A missing file reads as empty. Key "3" is read as an integer (decimal, or
// hexadecimal after "0x", anything else 0); the name and password are filled in only
// when it is not 0, otherwise both stay empty whatever keys "1" and "2" hold.
TLoginConfig ReadLoginConfig(const std::string& fileName);

// Writes keys "1", "2" and "3" (a new file gets them in that order under "[LC]"),
// then sets the file's attributes to hidden alone. Before the first byte is written
// the file is made mode 0600 (created so, or narrowed when it allowed more). Raises
// EIniFileException "Unable to write to <file name>" when the file cannot be written
// or its permissions cannot be narrowed; the hidden attribute is then not set.
void WriteLoginConfig(const std::string& fileName, const TLoginConfig& values);
