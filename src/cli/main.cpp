// tallowfen-cli: the command-line front of the client. It drives the same workers
// as the window; every command writes UTF-8.
#include "settings/UnitGlobalVars.h"
#include "cli/CliCommand.h"
#include "common/FunLib.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace {
// Lists the commands sorted by name, so the help does not depend on the order in which
// registrations ran. Each shows its usage line with its summary indented below.
void PrintHelp(std::ostream& out) {
    out << "usage: tallowfen-cli COMMAND [ARGS...]\n"
           "       tallowfen-cli --help | --version\n\ncommands:\n";
    std::vector<TCliCommand> commands = CliCommands();
    std::sort(commands.begin(), commands.end(),
              [](const TCliCommand& a, const TCliCommand& b) { return a.Name < b.Name; });
    for (const TCliCommand& command : commands)
        out << "  " << command.Usage << "\n      " << command.Summary << "\n";
}
}  // namespace

int main(int argc, char** argv) {
    InitLocale();
    LoadEndpointRootsFromEnvironment();
    // The program name is dropped, so args[0] is the command name or one of the top-level flags.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp(std::cerr);
        return CliUsageError;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp(std::cout);
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "tallowfen-cli " << Utf16ToUtf8(GetFileVersionText(GetExePath())) << "\n";
        return 0;
    }
    // The first command whose name equals args[0] runs with the remaining arguments, and its
    // result becomes the exit status.
    for (const TCliCommand& command : CliCommands()) {
        if (command.Name == args[0]) {
            return command.Run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    // An unknown command prints the message and the help to standard error and exits with the
    // usage error status.
    std::cerr << "tallowfen-cli: unknown command \"" << args[0] << "\"\n";
    PrintHelp(std::cerr);
    return CliUsageError;
}
