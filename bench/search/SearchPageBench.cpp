// Parsing a demo list page and building its records, timed apart, per page.
#include "DemoCatalogue.h"
#include "DemoSite.h"
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"
#include "search/SearchThread.h"

#include <benchmark/benchmark.h>

#include <clocale>

namespace {
// Page 1 of the demo site's results for "电影": ten result tables inside its navigation.
const std::u16string& ListPage() {
    static const std::u16string page = [] {
        std::setlocale(LC_ALL, "C.UTF-8");
        static const TDemoCatalogue catalogue;
        const TDemoSitePages pages(catalogue, "http://127.0.0.1:8000");
        return Utf8ToUtf16(pages.SearchPage("电影", 1, false));
    }();
    return page;
}

void BM_DecodeListPage(benchmark::State& state) {
    const std::string bytes = Utf16ToUtf8(ListPage());
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToUtf16(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ParseListPage(benchmark::State& state) {
    const std::u16string& page = ListPage();
    for (auto _ : state) {
        TclHtmlParser parser;
        parser.Parse(page);
        benchmark::DoNotOptimize(parser.Tables().Count());
    }
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}

void BM_BuildRecords(benchmark::State& state) {
    TclHtmlParser parser;
    parser.Parse(ListPage());
    // An old generation: the records are built but not kept in the result list.
    const TSearchGeneration stale = CurrentSearchGeneration() + 1;
    std::size_t records = 0;
    for (auto _ : state) {
        auto batch = ReadPageRecords(parser, u"http://127.0.0.1:8000/s.php?w=x&order=0&page=1", "x", stale);
        records = batch->Count();
    }
    state.counters["records"] = static_cast<double>(records);
}
}  // namespace

BENCHMARK(BM_DecodeListPage);
BENCHMARK(BM_ParseListPage);
BENCHMARK(BM_BuildRecords);
BENCHMARK_MAIN();
