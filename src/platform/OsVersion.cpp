/*
 * Fills a version record from uname. The kernel release is split into dot-separated numbers, and
 * the machine name goes into ServicePack.
 */
#include "platform/OsVersion.h"

#include <sys/utsname.h>

namespace {

// Reads the number at `text[pos]` and moves past it and one following '.'.
bool NextNumber(const std::string& text, std::size_t& pos, std::uint32_t& number)
{
    // Fails without moving pos when no digit is here, so a missing Minor leaves Build unread.
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
        return false;
    std::uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
    }
    number = value;
    if (pos < text.size() && text[pos] == '.')
        ++pos;
    return true;
}

} // namespace

bool ParseKernelRelease(const std::string& release, TOsVersionRecord& record)
{
    std::size_t pos = 0;
    record.Major = record.Minor = record.Build = 0;
    if (!NextNumber(release, pos, record.Major))
        return false;
    // For "6.1.0-18", the numbers read are 6, 1 and 0, and parsing stops at '-'. For "5.15", Build
    // stays 0.
    if (NextNumber(release, pos, record.Minor))
        NextNumber(release, pos, record.Build);
    return true;
}

bool QueryOsVersion(TOsVersionRecord& record)
{
    struct utsname names {};
    if (uname(&names) != 0)
        return false;
    record = TOsVersionRecord{};
    record.Kind = TPlatformKind::Other;
    // The result is ignored: a release that does not start with a digit leaves 0.0.0, yet the
    // query still succeeds.
    ParseKernelRelease(names.release, record);
    record.ServicePack = names.machine;
    return true;
}
