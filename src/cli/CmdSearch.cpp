// tallowfen-cli search: a search driven exactly as the window drives it, one JSON
// line per worker message.
#include "app/UnitGlobalVars.h"
#include "cli/CliCommand.h"
#include "cli/CliWindow.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "search/SearchStart.h"
#include "search/SearchThread.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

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

    std::size_t received = 0;
    std::size_t receivedThisPass = 0;
    WPARAM lastCode = ThreadOverFailed;
    std::unique_ptr<TCliWindow> window;
    window = std::make_unique<TCliWindow>([&](UINT msg, WPARAM code, LPARAM value) {
        if (msg != UM_THREAD_OVER || code > ThreadOverNothing) return;
        ordered_json line{{"code", code}};
        if (code == ThreadOverPage) {
            ordered_json records = ordered_json::array();
            const auto* data = reinterpret_cast<const TThreadMessageData*>(value);
            for (const TSearchObjRef& record : data->ResultObjects->Snapshot())
                records.push_back(RecordJson(*record));
            received += records.size();
            receivedThisPass += records.size();
            line["records"] = std::move(records);
        } else if (code == ThreadOverProgress) {
            line["max"] = value;
        }
        PrintJsonLine(line.dump());
        if (code != ThreadOverPage && code != ThreadOverProgress) {
            lastCode = code;
            window->Finish();
        }
    });
    const std::u16string searchText = Utf8ToUtf16(keyword);
    window->Invoke([&] { StartSearch(searchText, window->Handle()); });
    window->WaitForFinish();
    // Paging on as the window does when the user scrolls to the end, until every
    // result has arrived, a pass fails, or a pass brings nothing new.
    while (allPages && lastCode == ThreadOverDone && receivedThisPass > 0 &&
           received < static_cast<std::size_t>(TotalResultCount.load())) {
        receivedThisPass = 0;
        window->Invoke([&] { StartPaging(searchText, window->Handle()); });
        window->WaitForFinish();
        // The worker clears PagingBusy just after its last message; a new pass must not
        // start before, or that late clear would release the new one's guard.
        while (PagingBusy.load()) std::this_thread::yield();
    }
    PrintJsonLine(ordered_json{{"total", TotalResultCount.load()},
                               {"pageCount", PageCount.load()},
                               {"currentPage", CurrentPage.load()},
                               {"fetchPassCount", FetchPassCount.load()}}
                      .dump());
    return lastCode == ThreadOverDone || lastCode == ThreadOverNothing ? 0 : 3;
}

const TCliCommandRegistration registration({
    "search",
    SearchUsage,
    "searches the site as the window does and prints every worker message as a JSON line",
    RunSearch,
});
}  // namespace
