// tallowfen-cli update: the update worker for this program's own folder, one JSON line
// per code; the hand-over prints the updater's command line instead of starting it.
#include "cli/CliCommand.h"
#include "cli/CliWindow.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdateCodes.h"
#include "update/UpdateRelaunch.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {
using nlohmann::ordered_json;

constexpr int UpdateFailedStatus = 3;

int RunUpdate(const std::vector<std::string>& args);

const TCliCommand UpdateCommand{
    "update",
    "update --check | --install",
    "--check: the update check, --install: download and install; one {\"code\":N} line per stage, "
    "then {\"relaunch\":\"<updater command line>\"} in place of starting the updater",
    RunUpdate,
};
const TCliCommandRegistration Registration(UpdateCommand);

int RunUpdate(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "--check" && args[0] != "--install")) return CliUsage(UpdateCommand);
    const bool check = args[0] == "--check";
    const std::set<LPARAM> lastCodes = check ? std::set<LPARAM>{UpdateNothingToDo, UpdateFailed, UpdateAvailable}
                                             : std::set<LPARAM>{UpdateNothingToDo, UpdateFailed, UpdateHandOver};

    // The tool's own start-up settles the archive library as the window's creation does.
    SevenZipDllPath = SevenZipLibraryPath(GetExeDir());
    TCliWindow window;
    StartClientUpdateThread(window.Handle(), check ? 1 : 2);
    for (;;) {
        const TCliMessage message = window.NextMessage();
        if (message.Msg != UM_UPDATE_PROCESS || message.Code != UpdateProcessParam) continue;
        PrintJsonLine(ordered_json{{"code", message.Value}}.dump());
        if (message.Value == UpdateHandOver) {
            // The command ends right below, as the application would after its shutdown.
            Relaunch([] {}, [](const std::string& commandLine) {
                PrintJsonLine(ordered_json{{"relaunch", Utf16ToUtf8(AnsiToUnicode(commandLine))}}.dump());
            });
        }
        if (lastCodes.count(message.Value)) return message.Value == UpdateFailed ? UpdateFailedStatus : 0;
    }
}
}  // namespace
