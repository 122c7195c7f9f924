#include "login/LoginConfig.h"

#include "common/Base64.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* Section = "LC";
constexpr const char* NameKey = "1";
constexpr const char* PasswordKey = "2";
constexpr const char* SavePasswordKey = "3";
constexpr mode_t OwnerOnly = 0600;

std::u16string ReadStoredText(const TIniFile& ini, const char* key) {
    return AnsiToUnicode(Base64Decode(ini.ReadString(Section, key, "")));
}

// Creates the file with mode 0600, or takes the group's and others' permissions from
// an existing one, so that the password never stands in a file others may read.
void RestrictToOwner(const std::string& fileName) {
    const EIniFileException failure("Unable to write to " + fileName);
    const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OwnerOnly);
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (errno != EEXIST) throw failure;
    struct stat info {};
    if (stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw failure;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & 0077) != 0 && chmod(fileName.c_str(), mode & 0700) != 0) throw failure;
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
    RestrictToOwner(fileName);
    TIniFile ini(fileName);
    ini.WriteString(Section, NameKey, Base64Encode(UnicodeToAnsi(values.LoginName)));
    ini.WriteString(Section, PasswordKey, Base64Encode(UnicodeToAnsi(values.LoginPassword)));
    ini.WriteString(Section, SavePasswordKey, values.SavePassword ? "1" : "0");
    // Hidden is a mark for file managers only; where the file system keeps no such mark it is dropped.
    SetFileAttributesAt(fileName, FILE_ATTRIBUTE_HIDDEN);
}
