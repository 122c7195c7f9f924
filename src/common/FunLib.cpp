/*
 * Gathers helpers for text encoding, reading a file trailer, naming the system version, copying
 * embedded resources, finding a temporary folder, cutting text out between markers, and logging.
 * Logging goes through WriteLogLine: it first hands the blanked line to the listener set by
 * SetLogLineListener under ListenerMutex, then appends it to a dated file below the executable's
 * folder while LogMutex is held. Both steps swallow every exception. Apart from those two mutexes
 * and the listener, the functions keep nothing between calls.
 */
#include "common/FunLib.h"

#include "common/Base64.h"

#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/TextCodec.h"
#include "platform/VersionInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <span>

namespace {
constexpr std::size_t LineLength = 76;
constexpr std::size_t MaxSwapLength = 10;

std::u16string AsciiToUnicode(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Swapping the same number of characters at both ends is its own inverse.
std::u16string SwapEnds(std::u16string_view s) {
    // k is at most half the length, so the two swapped ends never overlap. For 25 characters k is
    // 10 and the result is the last 10, the middle 5 and the first 10. For 3 characters k is 1.
    const std::size_t k = std::min(s.size() / 2, MaxSwapLength);
    std::u16string out;
    out.reserve(s.size());
    out += s.substr(s.size() - k);
    out += s.substr(k, s.size() - 2 * k);
    out += s.substr(0, k);
    return out;
}

// Strips every code unit up to 32 from both ends, which covers the space and all control
// characters.
template <typename Char>
std::basic_string_view<Char> TrimControls(std::basic_string_view<Char> s) {
    while (!s.empty() && static_cast<std::uint32_t>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<std::uint32_t>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

// tm_year counts from 1900 and tm_mon from 0, hence the corrections that give YYYY-MM-DD.
std::string FormatDate(const std::tm& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

// The time is written as HH-MM, with a hyphen, after the date and a space.
std::string FormatDateMinute(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d", t.tm_hour, t.tm_min);
    return FormatDate(t) + " " + text;
}

std::tm LocalTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm t{};
    // localtime_r fills the caller's own tm, so log writers on several threads share no static
    // result.
    localtime_r(&seconds, &t);
    return t;
}

// Stops at the first failure; the caller has no one to tell.
void WriteAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than asked. The loop skips past what was written and retries the
    // rest. EINTR is retried, while zero or any other error ends the loop.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Threads of this process that log at the same moment take turns instead of one of
// them losing its line.
std::mutex LogMutex;

std::mutex ListenerMutex;
TLogLineListener LogLineListener;

// A line keeps to one line: a CR, LF or other control character that a server put
// into an error text would otherwise start a forged line of its own.
std::string OneLogLine(std::string_view line) {
    // Each byte below 0x20, and DEL, becomes a space; bytes from 0x80 up, UTF-8 sequences
    // included, stay as they are.
    std::string bytes(line);
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return bytes;
}
}  // namespace

std::u16string Base64EncodeText(std::u16string_view text) {
    // The Base64 is taken over the text's ANSI bytes, not over its UTF-16 or UTF-8 form.
    const std::string bytes = UnicodeToAnsi(text);
    const std::string plain = Base64Encode(bytes);
    std::string wrapped;
    wrapped.reserve(plain.size() + plain.size() / LineLength * 2);
    // CR LF follows each full 76-character line and a shorter last line gets none: 100 characters
    // become 76, CR LF, then 24.
    for (std::size_t i = 0; i < plain.size(); i += LineLength) {
        const std::string_view line = std::string_view(plain).substr(i, LineLength);
        wrapped += line;
        if (line.size() == LineLength) wrapped += "\r\n";
    }
    return AsciiToUnicode(wrapped);
}

std::u16string SwapEncodeText(std::u16string_view text) { return SwapEnds(Base64EncodeText(text)); }

// SwapEnds is its own inverse, so applying it again restores the wrapped Base64 text, CR LF
// included.
std::u16string SwapDecodeText(std::u16string_view scrambled) { return SwapEnds(scrambled); }

std::u16string ReadFileTailText(const std::string& path) {
    TFileStream file(path, TFileStream::Mode::OpenRead);
    const std::int64_t size = file.Size();
    const auto markerSize = static_cast<std::int64_t>(FileTailMarker.size());
    if (size < markerSize) throw EStreamError("File too short for a trailer: " + path);

    std::string marker(FileTailMarker.size(), '\0');
    file.SetPosition(size - markerSize);
    file.ReadBuffer(marker.data(), marker.size());
    // A file that does not end with the marker yields "E" rather than an error.
    if (!SameTextAscii(marker, FileTailMarker)) return u"E";

    const std::int64_t lengthEnd = size - markerSize;
    if (lengthEnd < 4) throw EStreamError("File too short for a trailer: " + path);
    std::uint8_t lengthBytes[4];
    file.SetPosition(lengthEnd - 4);
    file.ReadBuffer(lengthBytes, sizeof lengthBytes);
    // The length is the four little-endian bytes just before the marker, read as signed, so a
    // value with its top bit set turns negative and is rejected below.
    const auto length = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(lengthBytes[0]) | (static_cast<std::uint32_t>(lengthBytes[1]) << 8) |
        (static_cast<std::uint32_t>(lengthBytes[2]) << 16) | (static_cast<std::uint32_t>(lengthBytes[3]) << 24));
    // The payload must fit in front of the length field. With the 29-byte marker, a 100-byte file
    // has lengthEnd 71, so the length may be at most 67, and the payload starts at 67 minus the
    // length.
    if (length < 0 || length > lengthEnd - 4)
        throw EStreamError("Trailer length does not fit the file: " + path);

    std::string payload(static_cast<std::size_t>(length), '\0');
    file.SetPosition(lengthEnd - 4 - length);
    file.ReadBuffer(payload.data(), payload.size());
    return AnsiToUnicode(payload);
}

std::u16string GetFileVersionText(const std::string& path) {
    const std::optional<TFileVersion> version = ReadFileVersion(path);
    if (!version) return {};
    const TFileVersion& v = *version;
    return AsciiToUnicode(std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                          std::to_string(v[2]) + "." + std::to_string(v[3]));
}

std::string GetWindowsBuildTextOf(const TOsVersionRecord& record) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%u.%u build %u ", record.Major, record.Minor, record.Build);
    // The format ends in a space for the service pack text; when that text is empty, the trim
    // removes the space again.
    const std::string text = numbers + record.ServicePack;
    return std::string(TrimControls(std::string_view(text)));
}

std::string GetWindowsBuildText() {
    TOsVersionRecord record;
    if (!QueryOsVersion(record)) return {};
    return GetWindowsBuildTextOf(record);
}

std::u16string GetWindowsVersionNameOf(const TOsVersionRecord& record, std::string_view buildText) {
    // The version is read as the decimal number "major.minor", so minor 1 and minor 10
    // are the same version (Windows 98 reports 4.10): compare without trailing zeros.
    std::string minor = std::to_string(record.Minor);
    while (!minor.empty() && minor.back() == '0') minor.pop_back();
    // Minor 0 is left as the empty string, which is what is(major, "") tests for; 51 stays "51"
    // for NT 3.51.
    const auto is = [&](std::uint32_t major, std::string_view fraction) {
        return record.Major == major && minor == fraction;
    };

    std::u16string edition;
    switch (record.Kind) {
    case TPlatformKind::Win32s:
        edition = u"32";
        break;
    case TPlatformKind::Windows9x:
        // A 9x version outside the table is named "9x". An NT version outside it gets an empty
        // edition, so the name is "Windows" followed by the spacing and the build text only.
        edition = is(4, "") ? u"95" : is(4, "1") ? u"98" : is(4, "9") ? u"Me" : u"9x";
        break;
    case TPlatformKind::WindowsNT:
        edition = is(3, "51") ? u"NT 3.51"
                  : is(4, "") ? u"NT 4.0"
                  : is(5, "") ? u"2000"
                  : is(5, "1") ? u"XP"
                  : is(5, "2") ? u"2003"
                  : is(6, "") ? u"Vista"
                  : is(6, "1") ? u"7"
                               : u"";
        break;
    case TPlatformKind::Other:
        edition = u"??";
        break;
    }
    return u"Windows " + edition + u"  " + AnsiToUnicode(buildText);
}

std::u16string GetWindowsVersionName() {
    TOsVersionRecord record;
    std::string buildText;
    // When the query fails, a default record and an empty build text are named instead, so the
    // result is never an error.
    if (QueryOsVersion(record))
        buildText = GetWindowsBuildTextOf(record);
    else
        record = TOsVersionRecord{};
    return GetWindowsVersionNameOf(record, buildText);
}

bool SaveResourceToStream(const void* /*module*/, const std::string& resourceName,
                          const std::string& /*resourceType*/, TStream* stream) {
    if (stream == nullptr) return false;
    // The module and type arguments are ignored. An empty resource is treated like a missing one,
    // and nothing is written.
    const std::span<const std::uint8_t> data = FindResourceData(resourceName);
    if (data.empty()) return false;
    try {
        stream->WriteBuffer(data.data(), data.size());
    } catch (const std::exception&) {
        return false;   // a failed write is reported through the result only
    }
    return true;
}

std::string GetTempDirectoryFrom(const std::string& systemTempDir) {
    std::string folder = systemTempDir;
    // The slash is added before the folder is checked, so the result always ends in "/". A missing
    // folder falls back to the executable's folder.
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (!DirectoryExists(folder)) return GetExeDir();
    return folder;
}

std::string GetTempDirectory() { return GetTempDirectoryFrom(GetSystemTempDir()); }

std::u16string ExtractBetween(std::u16string_view source, std::u16string_view startText,
                              std::u16string_view afterText, std::u16string_view stopChar) {
    // afterText is searched only after startText, and the result runs from there to the first
    // stopChar or the end, trimmed. For "name = value;" with "name", "=", ";" this gives "value".
    // It is empty when either marker is absent.
    const std::size_t start = source.find(startText);
    if (start == std::u16string_view::npos) return {};
    const std::size_t after = source.find(afterText, start + startText.size());
    if (after == std::u16string_view::npos) return {};
    std::u16string_view rest = source.substr(after + afterText.size());
    std::size_t end = 0;
    while (end < rest.size() && !SameTextAscii(rest.substr(end, 1), stopChar)) ++end;
    return std::u16string(TrimControls(rest.substr(0, end)));
}

std::string LogFilePath(const std::string& baseDir, std::chrono::system_clock::time_point when,
                        std::u16string_view logName) {
    const std::tm t = LocalTime(when);
    return baseDir + "Log/" + FormatDate(t) + "/" + Utf16ToUtf8(logName) + "_" + FormatDateMinute(t) +
           ".log";
}

void WriteLogLineAt(const std::string& baseDir, std::chrono::system_clock::time_point when,
                    std::u16string_view logName, std::string_view line) {
    // The log is the last resort for failures: a line that cannot be written is lost.
    try {
        const std::string path = LogFilePath(baseDir, when, logName);
        // The folder is the path up to and including its last slash: <baseDir>Log/<date>/.
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        std::string bytes = OneLogLine(line);
        bytes += "\r\n";
        // The lock covers creating the folder, opening and writing, so one line's append is never
        // interleaved with another's. O_APPEND puts each write at the file's current end.
        std::lock_guard<std::mutex> lock(LogMutex);
        if (!DirectoryExists(folder)) ForceDirectories(folder);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        WriteAll(fd, bytes);
        ::close(fd);
    } catch (...) {
    }
}

void SetLogLineListener(TLogLineListener listener) {
    std::lock_guard<std::mutex> lock(ListenerMutex);
    // The listener is replaced under the same mutex it is called under, so it never changes in the
    // middle of a call.
    LogLineListener = std::move(listener);
}

void WriteLogLine(std::u16string_view logName, std::string_view line) {
    try {
        // The listener runs with ListenerMutex held, so it must not call SetLogLineListener
        // itself.
        std::lock_guard<std::mutex> lock(ListenerMutex);
        if (LogLineListener) LogLineListener(logName, OneLogLine(line));
    } catch (...) {
        // A listener's failure is no more the caller's business than the file's.
    }
    try {
        // The raw line is passed on, and WriteLogLineAt blanks its control characters itself.
        WriteLogLineAt(GetExeDir(), std::chrono::system_clock::now(), logName, line);
    } catch (...) {
        // GetExeDir failing leaves nowhere to write: the line is lost, as every log failure.
    }
}
