#pragma once
// The operating-system version record the naming tables read.
#include <cstdint>
#include <string>

enum class TPlatformKind { Win32s, Windows9x, WindowsNT, Other };

struct TOsVersionRecord {
    TPlatformKind Kind = TPlatformKind::Other;
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Build = 0;
    std::string ServicePack;       // 8-bit text
};

// False when the system refuses the query. On Linux the record comes from uname:
// the kernel release's numbers, kind Other, the machine name as service-pack text.
bool QueryOsVersion(TOsVersionRecord& record);
// The numbers of a kernel release such as "6.1.0-18-amd64" (6, 1, 0): the third is
// the build, 0 when missing. False when the text does not start with a number.
bool ParseKernelRelease(const std::string& release, TOsVersionRecord& record);
