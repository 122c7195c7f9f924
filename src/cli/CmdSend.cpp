// tallowfen-cli send: hands ed2k links to the download manager as the window does,
// through one agent: every link queued, then one commit.
#include "cli/CliCommand.h"
#include "cli/CliWindow.h"
#include "download/DownloadAgent.h"
#include "platform/TextCodec.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace {
constexpr const char* SendUsage = "send LINK...";
constexpr int SendFailed = 3;

int RunSend(const std::vector<std::string>& args) {
    if (args.empty()) return CliUsage(SendUsage);
    try {
        const std::unique_ptr<TDownloadAgent> agent = CreateDownloadAgent();
        for (const std::string& link : args) agent->AddTask(Utf8ToUtf16(link));
        const std::size_t queued = agent->CommitTasks();
        PrintJsonLine(nlohmann::ordered_json{{"queued", queued}, {"via", agent->Via()}}.dump());
        return 0;
    } catch (const EDownloadAgentError& error) {
        std::cerr << "tallowfen-cli: " << error.what() << "\n";
        return SendFailed;
    }
}

const TCliCommandRegistration registration({
    "send",
    SendUsage,
    "hands ed2k links to aMule and prints how many went and which way",
    RunSend,
});
}  // namespace
