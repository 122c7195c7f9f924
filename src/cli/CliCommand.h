#pragma once
// The subcommands of tallowfen-cli. Each Cmd*.cpp file registers its command with a
// static TCliCommandRegistration; main() dispatches on the first argument.
#include <functional>
#include <string>
#include <vector>

struct TCliCommand {
    std::string Name;
    std::string Usage;     // one line: "fetch [--referer R] URL"
    std::string Summary;   // one line of help
    // Receives the arguments after the command name; returns the exit status.
    std::function<int(const std::vector<std::string>& args)> Run;
};

struct TCliCommandRegistration {
    explicit TCliCommandRegistration(TCliCommand command);
};

const std::vector<TCliCommand>& CliCommands();

// Exit status for wrong arguments; the command prints its usage to standard error.
constexpr int CliUsageError = 2;
int CliUsage(const TCliCommand& command);
int CliUsage(const std::string& usage);
