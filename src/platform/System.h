#pragma once
// Odds and ends of the operating system.
#include <cstdint>
#include <string>
#include <vector>

// Milliseconds since an arbitrary start, wrapping at 32 bits.
std::uint32_t GetTickCount();
void SleepMs(std::uint32_t milliseconds);
// Reads an unquoted command line as Windows does: the program is the shortest prefix
// ending before a blank (or the whole line) that names an executable file, a name
// without "/" being looked up in PATH, so a program in a folder with blanks is found.
// The rest, after the blank that ends the program, is split at every single blank
// (a run of blanks gives empty arguments), so that a program joining its arguments
// with blanks gets the rest back unchanged. Leading blanks are skipped. The result is
// the program's path, then its arguments; empty when no prefix names a program.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// Starts the program of a command line read as SplitCommandLine does; does not wait.
// False when no program was found or it could not be started.
bool StartProcess(const std::string& commandLine);
// Opens a web page in the default browser (xdg-open); does not wait.
bool OpenWebPage(const std::string& url);
