#include "search/SearchThread.h"

#include "common/FunLib.h"
#include "html/HtmlParser.h"
#include "http/HttpCli.h"
#include "platform/Exception.h"
#include "platform/Streams.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "search/UnitLocalFun.h"

#include <functional>
#include <memory>
#include <vector>

std::unique_ptr<TSearchObjList> ReadPageRecords(const TclHtmlParser& parser,
                                                const std::u16string& pageUrl,
                                                const std::string& keyWords,
                                                TSearchGeneration generation) {
    auto batch = std::make_unique<TSearchObjList>();
    const std::u16string wideKeyWords = AnsiToUnicode(keyWords);
    const TclHtmlTableList& tables = parser.Tables();
    for (int t = 0; t < tables.Count(); ++t) {
        const TclHtmlTable* table = tables.Items(t);
        if (!IsResultTableSource(table->TagSource())) continue;
        const TclHtmlTableRowList& rows = table->Rows();
        for (int r = 0; r < rows.Count(); ++r) {
            const TclHtmlTableCellList& cells = rows.Items(r)->Cells();
            for (int c = 0; c < cells.Count(); ++c) {
                const TclHtmlTableCell* cell = cells.Items(c);
                auto record = std::make_shared<TSearchObj>();
                record->Referer = pageUrl;
                record->Size = ExtractSizeText(cell->InnerTextPos(), parser.HTML());
                const TclHtmlTagList& tags = cell->Tags();
                for (int i = 0; i < tags.Count(); ++i) {
                    const TclHtmlTag* tag = tags.Items(i);
                    if (!SameTextAscii(tag->Name(), std::u16string_view(ResultLinkTagName))) continue;
                    // With several links in a cell the last one wins.
                    record->KeyWords = wideKeyWords;
                    record->Caption = std::u16string(tag->Text());
                    record->SearchUrl = std::u16string(tag->AttributeValue(ResultLinkAttribute));
                }
                AddSearchResult(generation, record);
                batch->Add(record);
            }
        }
    }
    return batch;
}

namespace {
constexpr std::int32_t MaxPagesPerPass = 10;
constexpr std::int32_t ManyPagesProgressMaximum = 100;
constexpr std::uint32_t BatchItemPauseMs = 1000;
// The status of a detail fetch that failed.
const std::string DetailStatusError = "E";

// A GET of `url` whose body, decoded as UTF-8, is the page text.
std::u16string FetchPage(THttpCli& client, const std::u16string& url, const std::u16string& referer) {
    TStringStream body;
    client.URL = url;
    client.Reference = referer;
    client.Agent = SiteUserAgent;
    {
        const THttpStreamLoan loan(client, &body);
        client.Get();
    }
    return body.DataString();
}

// A UM_THREAD_OVER message of a page worker, dropped once its search is no longer current.
void SendThreadOver(TSearchGeneration generation, HWND mainHandle, WPARAM code, LPARAM value) {
    SendSearchMessage(generation, mainHandle, UM_THREAD_OVER, code, value);
}

// Fetches list page `page` and sends its records as one batch; false when the
// search has moved on and the worker should stop.
bool DeliverListPage(THttpCli& client, const std::string& keyWords, std::int32_t page,
                     TSearchGeneration generation, HWND mainHandle) {
    const std::u16string url = ListPageUrl(keyWords, page);
    const std::u16string text = FetchPage(client, url, ListPageReferer());
    TThreadMessageData data;
    {
        TclHtmlParser parser;
        parser.Parse(text);
        data.ResultObjects = ReadPageRecords(parser, url, keyWords, generation);
    }
    SendThreadOver(generation, mainHandle, ThreadOverPage, reinterpret_cast<LPARAM>(&data));
    return generation == CurrentSearchGeneration();
}

// Fetches list pages `first` to `last` in order, with CurrentPage set to
// `currentPageFor(n)` before page n is requested; then counts the pass and sends
// code 1. Stops quietly once the search has moved on.
void FetchPagePass(THttpCli& client, const std::string& keyWords, std::int32_t first,
                   std::int32_t last, const std::function<std::int32_t(std::int32_t)>& currentPageFor,
                   TSearchGeneration generation, HWND mainHandle) {
    for (std::int32_t n = first; n <= last; ++n) {
        if (!UpdateSearchState(generation, [&] { CurrentPage = currentPageFor(n); }) ||
            !DeliverListPage(client, keyWords, n, generation, mainHandle))
            return;
    }
    if (UpdateSearchState(generation, [] { ++FetchPassCount; }))
        SendThreadOver(generation, mainHandle, ThreadOverDone, 0);
}

void LogWorkerError(const std::exception& error) {
    WriteLogLine(u"E1", UnicodeToAnsi(Utf8ToUtf16(error.what())));
}

// The statistics record: both values scrambled, joined by "&", not percent-encoded.
void PostStatistics(THttpCli& client) {
    const std::u16string record = u"AppName=" + SwapEncodeText(u"Tallowfen") +
                                  u"&TongjiType=" + SwapEncodeText(u"1");
    const std::string bytes = UnicodeToAnsi(record);
    TMemoryStream body;
    body.WriteBuffer(bytes.data(), bytes.size());
    body.SetPosition(0);
    client.URL = StatisticsUrl;
    client.SendStream = &body;
    try {
        client.Post();
    } catch (const std::exception&) {
        // The statistics service is never worth failing or delaying a search for.
    }
    client.SendStream = nullptr;
}
}  // namespace

TKestavoExtractPageThread::TKestavoExtractPageThread() { FreeOnTerminate = true; }

void TKestavoExtractPageThread::Execute() {
    std::unique_ptr<THttpCli> client;
    try {
        client = std::make_unique<THttpCli>();
        PostStatistics(*client);
        const std::u16string page = FetchPage(*client, CountPageUrl(FKeyWords), ListPageReferer());
        if (page.find(NoResultMarker) != std::u16string::npos ||
            page.find(RedirectMarker()) != std::u16string::npos) {
            SendThreadOver(FGeneration, FMainHandle, ThreadOverNothing, 0);
        } else {
            const std::int32_t total = ReadResultCount(page);
            const std::int32_t pages = total / ResultsPerPage + (total % ResultsPerPage ? 1 : 0);
            const bool current = UpdateSearchState(FGeneration, [&] {
                TotalResultCount = total;
                PageCount = pages;
            });
            if (current) {
                const std::int32_t lastPage = pages > MaxPagesPerPass ? MaxPagesPerPass : pages;
                SendThreadOver(FGeneration, FMainHandle, ThreadOverProgress,
                               pages > MaxPagesPerPass ? ManyPagesProgressMaximum : total);
                // CurrentPage names the last page of the pass from the first request on.
                FetchPagePass(*client, FKeyWords, 1, lastPage, [lastPage](std::int32_t) { return lastPage; },
                              FGeneration, FMainHandle);
            }
        }
    } catch (const std::exception& error) {
        LogWorkerError(error);
        SendThreadOver(FGeneration, FMainHandle, ThreadOverFailed, 0);
    }
    if (client) client->Abort();
}

TKestavoSearchThread::TKestavoSearchThread() { FreeOnTerminate = true; }

void TKestavoSearchThread::Execute() {
    std::unique_ptr<THttpCli> client;
    try {
        client = std::make_unique<THttpCli>();
        std::int32_t pagesToFetch = 0;
        std::int32_t progressMaximum = 0;
        std::int32_t firstPage = 0;
        const bool current = UpdateSearchState(FGeneration, [&] {
            if (PageCount - (FetchPassCount + 1) * ResultsPerPage > 0) {
                pagesToFetch = ResultsPerPage;
                progressMaximum = ManyPagesProgressMaximum;
            } else {
                // Not the ceiling: with R a multiple of 10 one page more is requested.
                const std::int32_t remaining = TotalResultCount - CurrentPage * ResultsPerPage;
                pagesToFetch = remaining / 10 + 1;
                progressMaximum = remaining;
            }
            firstPage = CurrentPage + 1;
        });
        if (current) {
            SendThreadOver(FGeneration, FMainHandle, ThreadOverProgress, progressMaximum);
            FetchPagePass(*client, FKeyWords, firstPage, firstPage + pagesToFetch - 1,
                          [](std::int32_t n) { return n; }, FGeneration, FMainHandle);
        }
    } catch (const std::exception& error) {
        LogWorkerError(error);
        SendThreadOver(FGeneration, FMainHandle, ThreadOverFailed, 0);
    }
    EndPagingPass(FPagingPass);
    if (client) client->Abort();
}

TKestavoSearchDetailThread::TKestavoSearchDetailThread() { FreeOnTerminate = true; }

namespace {
// The status of one detail fetch: "" (link written), "L" (overload page) or "E".
std::string FetchDetail(THttpCli& client, TSearchObj& record, const std::u16string& url,
                        const std::u16string& referer) {
    try {
        const std::u16string page = FetchPage(client, url, referer);
        if (page.find(OverloadMarker) != std::u16string::npos) return "L";
        record.eMuleAddr = ExtractEd2kLink(page);
        return "";
    } catch (const std::exception&) {
        return DetailStatusError;   // the reply's status is how a failed detail page is reported
    }
}
}  // namespace

void TKestavoSearchDetailThread::SendDetailResult(const std::string& status,
                                                  const TSearchObjRef& obj, std::int32_t code) {
    FFinishStr = status;
    FFinishI = code;
    TThreadMessageData data;
    data.ResultData = status;
    data.ResultObject = obj;
    SendMessage(FMainHandle, UM_GET_SINGLE_DETAIL, static_cast<WPARAM>(code),
                reinterpret_cast<LPARAM>(&data));
}

std::unique_ptr<THttpCli> TKestavoSearchDetailThread::CreateClient() { return std::make_unique<THttpCli>(); }

void TKestavoSearchDetailThread::Execute() {
    // Taken before anything can fail: the window refuses every further batch until
    // this one has sent its closing code, so a batch sends it whatever happens.
    const bool batch = FFromType == 2;
    const WPARAM batchClosing = batch && !BatchDetailList.empty() ? DetailBatchDone : DetailBatchEmpty;
    // Likewise a single fetch answers once whatever happens: its tile stays detached and
    // holds one of the three places in flight until its reply.
    bool singleAnswered = FFromType != 1 || !FSearchObject;
    std::unique_ptr<THttpCli> client;
    try {
        client = CreateClient();
        if (FFromType == 1) {
            if (!FSearchObject) throw Exception("a single detail fetch without its record");
            const std::string status =
                FetchDetail(*client, *FSearchObject, AnsiToUnicode(FSearchUrl), FReferer);
            singleAnswered = true;
            SendDetailResult(status, FSearchObject, FFromType);
        } else if (batch) {
            // The window leaves the batch list alone while a batch runs.
            const std::vector<TSearchObjRef> records = BatchDetailList;
            for (const TSearchObjRef& record : records) {
                const std::string status =
                    FetchDetail(*client, *record, record->SearchUrl, record->Referer);
                SendDetailResult(status, record, FFromType);
                if (status.empty()) SleepMs(BatchItemPauseMs);
            }
        }
    } catch (const std::exception& error) {
        LogWorkerError(error);
    }
    if (!singleAnswered) {
        try {
            SendDetailResult(DetailStatusError, FSearchObject, FFromType);
        } catch (const std::exception& error) {
            LogWorkerError(error);
        }
    }
    if (batch) {
        try {
            SendMessage(FMainHandle, UM_GET_SINGLE_DETAIL, batchClosing, 0);
        } catch (const std::exception& error) {
            LogWorkerError(error);
        }
    }
    if (client) client->Abort();
}
