// tallowfen-cli search: a search driven exactly as the window drives it, one JSON
// line per worker message.
#include "settings/UnitGlobalVars.h"
#include "cli/CliCommand.h"
#include "cli/CliWindow.h"
#include "common/FunLib.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "search/SearchStart.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace {
using nlohmann::ordered_json;

ordered_json RecordJson(const TSearchObj& record) {
    return ordered_json{{"keyWords", Utf16ToUtf8(record.KeyWords)},
                        {"caption", Utf16ToUtf8(record.Caption)},
                        {"searchUrl", Utf16ToUtf8(record.SearchUrl)},
                        {"referer", Utf16ToUtf8(record.Referer)},
                        {"size", Utf16ToUtf8(record.Size)}};
}

constexpr const char* SearchUsage = "search [--pages first|all] KEYWORD";

// A failing worker writes its reason into the "E1" log just before it sends code 3;
// the tool keeps the last such line, so that the user reads the reason on standard
// error instead of hunting for a log file.
class TFailureReason {
public:
    TFailureReason() {
        SetLogLineListener([this](std::u16string_view logName, std::string_view line) {
            if (logName != u"E1") return;
            std::lock_guard<std::mutex> lock(FLock);
            FLine = std::string(line);
        });
    }
    ~TFailureReason() { SetLogLineListener(nullptr); }
    TFailureReason(const TFailureReason&) = delete;
    TFailureReason& operator=(const TFailureReason&) = delete;

    // UTF-8; the log line is in the ANSI code page.
    std::string Text() const {
        std::lock_guard<std::mutex> lock(FLock);
        return FLine ? Utf16ToUtf8(AnsiToUnicode(*FLine)) : "no reason was logged";
    }

private:
    mutable std::mutex FLock;
    std::optional<std::string> FLine;
};

int RunSearch(const std::vector<std::string>& args) {
    bool allPages = false;
    std::string keyword;
    bool haveKeyword = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--pages" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            if (value != "first" && value != "all") return CliUsage(SearchUsage);
            allPages = value == "all";
        } else if (!haveKeyword) {
            keyword = args[i];
            haveKeyword = true;
        } else {
            return CliUsage(SearchUsage);
        }
    }
    if (!haveKeyword) return CliUsage(SearchUsage);

    const TFailureReason failureReason;
    TCliWindow window;
    const std::u16string searchText = Utf8ToUtf16(keyword);
    std::size_t received = 0;
    // Prints the messages of one pass; returns the code that ended it and the number
    // of records it brought.
    const auto printPass = [&window, &received] {
        std::size_t receivedThisPass = 0;
        for (;;) {
            const TCliMessage message = window.NextMessage();
            if (message.Msg != UM_THREAD_OVER || message.Code > ThreadOverNothing) continue;
            ordered_json line{{"code", message.Code}};
            if (message.Code == ThreadOverPage) {
                ordered_json records = ordered_json::array();
                for (const TSearchObjRef& record : message.Records) records.push_back(RecordJson(*record));
                receivedThisPass += message.Records.size();
                line["records"] = std::move(records);
            } else if (message.Code == ThreadOverProgress) {
                line["max"] = message.Value;
            }
            PrintJsonLine(line.dump());
            if (message.Code != ThreadOverPage && message.Code != ThreadOverProgress) {
                received += receivedThisPass;
                return std::make_pair(message.Code, receivedThisPass);
            }
        }
    };
    window.Invoke([&] { StartSearch(searchText, window.Handle()); });
    auto [lastCode, receivedThisPass] = printPass();
    // Paging on as the window does when the user scrolls to the end, until every
    // result has arrived, a pass fails, or a pass brings nothing new.
    while (allPages && lastCode == ThreadOverDone && receivedThisPass > 0 &&
           received < static_cast<std::size_t>(TotalResultCount.load())) {
        window.Invoke([&] { StartPaging(searchText, window.Handle()); });
        std::tie(lastCode, receivedThisPass) = printPass();
    }
    // The counters are final once the last worker has ended.
    while (PagingBusy.load()) std::this_thread::yield();
    PrintJsonLine(ordered_json{{"total", TotalResultCount.load()},
                               {"pageCount", PageCount.load()},
                               {"currentPage", CurrentPage.load()},
                               {"fetchPassCount", FetchPassCount.load()}}
                      .dump());
    if (lastCode == ThreadOverFailed)
        std::cerr << "tallowfen-cli: search failed: " << failureReason.Text() << std::endl;
    return lastCode == ThreadOverDone || lastCode == ThreadOverNothing ? 0 : 3;
}

const TCliCommandRegistration registration({
    "search",
    SearchUsage,
    "searches the site as the window does and prints every worker message as a JSON line",
    RunSearch,
});
}  // namespace
