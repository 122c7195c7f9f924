/*
 * Collects subcommands into one registry and prints a usage line to standard error.
 */
#include "cli/CliCommand.h"

#include <iostream>

namespace {
// A function-local static, so registration objects in other files find it built whatever order
// their statics start in.
std::vector<TCliCommand>& Registry() {
    static std::vector<TCliCommand> commands;
    return commands;
}
}  // namespace

TCliCommandRegistration::TCliCommandRegistration(TCliCommand command) {
    Registry().push_back(std::move(command));
}

const std::vector<TCliCommand>& CliCommands() { return Registry(); }

int CliUsage(const TCliCommand& command) { return CliUsage(command.Usage); }

int CliUsage(const std::string& usage) {
    std::cerr << "usage: tallowfen-cli " << usage << "\n";
    return CliUsageError;
}
