// tallowfen-cli link: the detail worker for one result or for a batch, one JSON line
// per reply.
#include "settings/UnitGlobalVars.h"
#include "cli/CliCommand.h"
#include "cli/CliWindow.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "search/SearchThread.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

namespace {
using nlohmann::ordered_json;

constexpr const char* LinkUsage = "link [--referer R] DETAIL_URL | link --batch FILE";

// Reads "detailUrl<TAB>referer" lines; blank lines are skipped.
bool ReadBatchFile(const std::string& path, std::vector<TSearchObjRef>& records) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a CRLF line, which binary mode leaves in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Without a tab the whole line is the URL and the referer stays empty; with one,
        // everything after the first tab is the referer.
        const std::size_t tab = line.find('\t');
        auto record = std::make_shared<TSearchObj>();
        record->SearchUrl = Utf8ToUtf16(line.substr(0, tab));
        if (tab != std::string::npos) record->Referer = Utf8ToUtf16(line.substr(tab + 1));
        records.push_back(std::move(record));
    }
    return true;
}

int RunLink(const std::vector<std::string>& args) {
    std::string referer;
    std::string batchFile;
    std::string detailUrl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--referer" && i + 1 < args.size()) {
            referer = args[++i];
        } else if (args[i] == "--batch" && i + 1 < args.size()) {
            batchFile = args[++i];
        } else if (detailUrl.empty()) {
            detailUrl = args[i];
        } else {
            return CliUsage(LinkUsage);
        }
    }
    // Exactly one of a URL and --batch is required: both, or neither, print the usage.
    if (batchFile.empty() == detailUrl.empty()) return CliUsage(LinkUsage);

    TCliWindow window;
    auto* worker = new TKestavoSearchDetailThread();
    worker->SetOnLog(nullptr);
    worker->SetOnFinish(nullptr);
    // Replies go to the headless window, whose queue the loop below reads.
    worker->SetMainHandle(window.Handle());
    if (batchFile.empty()) {
        auto record = std::make_shared<TSearchObj>();
        record->SearchUrl = Utf8ToUtf16(detailUrl);
        record->Referer = Utf8ToUtf16(referer);
        worker->SetSearchObject(record);
        worker->SetSearchUrl(UnicodeToAnsi(record->SearchUrl));
        worker->SetReferer(record->Referer);
        // Type 1 goes with the record, URL and referer set just above; type 2 with the records
        // placed in BatchDetailList.
        worker->SetFromType(1);
    } else {
        std::vector<TSearchObjRef> records;
        if (!ReadBatchFile(batchFile, records)) {
            delete worker;
            std::cerr << "tallowfen-cli: cannot read " << batchFile << "\n";
            return CliUsageError;
        }
        // Placed in the global list before Resume, so the batch is in place when the worker
        // starts.
        BatchDetailList = std::move(records);
        worker->SetFromType(2);
    }
    worker->Resume();
    bool allSucceeded = true;
    for (;;) {
        const TCliMessage message = window.NextMessage();
        // Only detail messages are printed; anything else the window receives is skipped.
        if (message.Msg != UM_GET_SINGLE_DETAIL) continue;
        // Every code is printed; status and link are added only for the two reply codes.
        ordered_json line{{"code", message.Code}};
        if (message.Code == DetailSingleReply || message.Code == DetailBatchReply) {
            line["status"] = message.Status;
            line["ed2k"] = Utf16ToUtf8(message.Ed2k);
            // An empty status counts as success; one non-empty status makes the exit status 3,
            // though later replies are still printed.
            allSucceeded = allSucceeded && message.Status.empty();
        }
        PrintJsonLine(line.dump());
        // Only a batch reply is followed by more; a single reply or any other code ends the loop
        // after its line.
        if (message.Code != DetailBatchReply) break;
    }
    return allSucceeded ? 0 : 3;
}

const TCliCommandRegistration registration({
    "link",
    LinkUsage,
    "fetches detail pages with the detail worker and prints each reply as a JSON line",
    RunLink,
});
}  // namespace
