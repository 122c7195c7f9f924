#pragma once
// Odds and ends of the operating system.
#include <cstdint>
#include <string>

// Milliseconds since an arbitrary start, wrapping at 32 bits.
std::uint32_t GetTickCount();
void SleepMs(std::uint32_t milliseconds);
// Starts a program from a command line split at blanks; does not wait. False
// when the program could not be started.
bool StartProcess(const std::string& commandLine);
// Opens a web page in the default browser (xdg-open); does not wait.
bool OpenWebPage(const std::string& url);
