#pragma once
// Small stateless helpers shared by the workers, the windows and start-up.
#include "platform/OsVersion.h"
#include "platform/Streams.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Line-wrapped Base64 of the text's ANSI bytes (CR LF after every 76 characters).
std::u16string Base64EncodeText(std::u16string_view text);
// Base64EncodeText with its first and last (at most 10) characters swapped.
std::u16string SwapEncodeText(std::u16string_view text);
// Undoes SwapEncodeText's swap (not the Base64): the services that receive it need this.
std::u16string SwapDecodeText(std::u16string_view scrambled);

// The text stored in the file's trailer (payload, 4-byte length, marker), or "E"
// when the file does not end with the marker. Raises EStreamError when the file
// cannot be read, is shorter than the marker, or the length does not fit.
std::u16string ReadFileTailText(const std::string& path);
constexpr std::string_view FileTailMarker = "kernel32.dll GetModuleHandleA";

// "a.b.c.d" from the file's embedded version; empty when it has none.
std::u16string GetFileVersionText(const std::string& path);
std::u16string GetWindowsVersionName();
std::string GetWindowsBuildText();
// The two above for a given version record, as the tables name it; `buildText` is
// what GetWindowsBuildText gave (8-bit, ANSI).
std::u16string GetWindowsVersionNameOf(const TOsVersionRecord& record, std::string_view buildText);
std::string GetWindowsBuildTextOf(const TOsVersionRecord& record);

// Copies the named embedded resource to the stream at its position; false when
// there is no stream, no such resource, an empty one, or writing fails.
// `module` and `resourceType` are kept for the callers' sake; resources are found by name.
bool SaveResourceToStream(const void* module, const std::string& resourceName,
                          const std::string& resourceType, TStream* stream);

std::string GetTempDirectory();   // with a trailing "/"; the executable's folder when missing
// The same for a given system temporary folder.
std::string GetTempDirectoryFrom(const std::string& systemTempDir);

std::u16string ExtractBetween(std::u16string_view source, std::u16string_view startText,
                              std::u16string_view afterText, std::u16string_view stopChar);

// Appends the line and CR LF to <exe folder>Log/<date>/<name>_<date time>.log;
// every failure is swallowed. Control characters in the line become blanks, so a
// line stays one line. Writers inside the process take turns, so lines written to
// one log at the same moment are all kept.
void WriteLogLine(std::u16string_view logName, std::string_view line);
// Hears every line WriteLogLine is given (control characters already blanked), on the
// writer's thread, whether or not the file can be written; an empty function stops
// listening. The command-line tool tells a failed search's reason with it.
using TLogLineListener = std::function<void(std::u16string_view logName, std::string_view line)>;
void SetLogLineListener(TLogLineListener listener);
// WriteLogLine below another base folder (with a trailing "/") at a given moment.
void WriteLogLineAt(const std::string& baseDir, std::chrono::system_clock::time_point when,
                    std::u16string_view logName, std::string_view line);
// <baseDir>Log/<YYYY-MM-DD>/<name>_<YYYY-MM-DD HH-MM>.log in local time.
std::string LogFilePath(const std::string& baseDir, std::chrono::system_clock::time_point when,
                        std::u16string_view logName);
