#include "login/LoginConfig.h"

#include "common/Base64.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/TextCodec.h"

namespace {
constexpr const char* Section = "LC";
constexpr const char* NameKey = "1";
constexpr const char* PasswordKey = "2";
constexpr const char* SavePasswordKey = "3";

std::u16string ReadStoredText(const TIniFile& ini, const char* key) {
    return AnsiToUnicode(Base64Decode(ini.ReadString(Section, key, "")));
}
}  // namespace

std::string LoginConfigFileName() { return GetExeDir() + "config.xml"; }

TLoginConfig ReadLoginConfig(const std::string& fileName) {
    const TIniFile ini(fileName);
    TLoginConfig values;
    values.SavePassword = ini.ReadInteger(Section, SavePasswordKey, 0) != 0;
    if (values.SavePassword) {
        values.LoginName = ReadStoredText(ini, NameKey);
        values.LoginPassword = ReadStoredText(ini, PasswordKey);
    }
    return values;
}

void WriteLoginConfig(const std::string& fileName, const TLoginConfig& values) {
    // Narrowed before the first byte goes in, so the password never stands in a file others may read.
    if (!RestrictFileToOwner(fileName)) throw EIniFileException("Unable to write to " + fileName);
    TIniFile ini(fileName);
    ini.WriteString(Section, NameKey, Base64Encode(UnicodeToAnsi(values.LoginName)));
    ini.WriteString(Section, PasswordKey, Base64Encode(UnicodeToAnsi(values.LoginPassword)));
    ini.WriteString(Section, SavePasswordKey, values.SavePassword ? "1" : "0");
    // Hidden is a mark for file managers only; where the file system keeps no such mark it is dropped.
    SetFileAttributesAt(fileName, FILE_ATTRIBUTE_HIDDEN);
}
