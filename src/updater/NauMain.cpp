// nau: the reference updater. The client starts it as "nau <client folder>/ <file name>"
// after staging an update; it waits for the client to end, copies the staged files
// into place, and starts the client again.
#include "common/FunLib.h"
#include "platform/TextCodec.h"
#include "update/UpdatePaths.h"
#include "updater/UpdaterJob.h"

#include <iostream>

namespace {
constexpr std::chrono::seconds ClientExitBound{30};

void Report(const std::string& line) {
    std::cerr << "nau: " << line << "\n";
    WriteLogLine(u"NAU", UnicodeToAnsi(Utf8ToUtf16(line)));
}
}  // namespace

int main(int argc, char** argv) {
    InitLocale();
    TUpdaterRequest request;
    if (!ParseUpdaterArguments(std::vector<std::string>(argv + 1, argv + argc), request)) {
        std::cerr << "usage: nau CLIENT_FOLDER/ CLIENT_FILE_NAME\n";
        return 2;
    }
    const std::string clientPath = request.ClientDir + request.ClientFileName;
    if (!WaitForClientExit(clientPath, ClientExitBound)) {
        Report(clientPath + " still runs after 30 s; nothing was copied");
        return 1;
    }
    const TUpdaterResult result = ApplyUpdateList(UpdateListFileName(), request.ClientDir);
    for (const std::string& copied : result.Copied) std::cout << "nau: updated " << copied << "\n";
    for (const TUpdaterFailure& failure : result.Failed) Report("not copied, still listed: " + failure.Entry + ": " + failure.Reason);
    if (!result.ListProblem.empty()) Report(result.ListProblem);
    if (!StartClient(clientPath)) {
        Report("cannot start " + clientPath);
        return 1;
    }
    return result.Failed.empty() && result.ListProblem.empty() ? 0 : 1;
}
