#pragma once
// Running a helper program to its end: arguments passed as they are (no shell, so no
// quoting), bytes fed to its standard input, its standard output and standard error
// gathered into one text.
#include <cstdint>
#include <string>
#include <vector>

struct TProcessRun {
    // The program's path first (not looked up in PATH; see FindProgram), then its
    // arguments, each passed as one argument exactly as written.
    std::vector<std::string> Arguments;
    // "NAME=VALUE" entries that replace or join the inherited environment.
    std::vector<std::string> Environment;
    // Written to the program's standard input, which is closed afterwards.
    std::string Input;
    // The program is killed when it has not ended after this many milliseconds; 0 waits
    // as long as it runs.
    std::uint32_t TimeoutMs = 0;
};

struct TProcessResult {
    bool Started = false;
    bool TimedOut = false;
    // The exit code, or -1 when the program was ended by a signal or not started.
    int ExitStatus = -1;
    // Standard output and standard error, interleaved as the program wrote them.
    std::string Output;
};

// Runs the program and waits for it. A program that stops reading its input early
// only cuts the input short; the caller is never hit by SIGPIPE.
TProcessResult RunProcess(const TProcessRun& run);

// The path of an executable program: a name holding "/" is checked as given, any
// other name is looked up in the folders of PATH. Empty when there is none.
std::string FindProgram(const std::string& name);
