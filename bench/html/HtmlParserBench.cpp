// Parser throughput on saved result pages, against Gumbo and libxml2's HTML parser on the
// same UTF-8 bytes in the same run, with a memchr scan for "<" as the ceiling. Our time
// includes the UTF-8 to UTF-16 conversion, which is also reported alone.
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"

#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One saved page: its file name, which orders the pages and labels the table rows, and its raw
// bytes, read in binary mode so nothing is translated.
struct TPage {
    std::string Name;
    std::string Bytes;
};

// Every contender's result is added here, and a volatile write cannot be dropped, so no call can
// be optimised away as unused.
volatile std::size_t Sink;

using TRun = std::function<std::size_t(const std::string&)>;

// MB/s (10^6 bytes) of one run over all pages, repeated for at least the given time.
double MeasureMBs(const std::vector<TPage>& pages, const TRun& run, double seconds) {
    using Clock = std::chrono::steady_clock;
    std::size_t bytes = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    // A do-while, so at least one full pass over all pages is timed even when the time given is
    // zero.
    do {
        for (const TPage& page : pages) {
            Sink = Sink + run(page.Bytes);
            bytes += page.Bytes.size();
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    // Only input bytes count, whatever a contender does with them: ten 100,000-byte pages passed
    // over 3 times in 0.3 s give 3,000,000 / 0.3 / 1e6 = 10 MB/s.
    return bytes / elapsed / 1e6;
}

// The best figure of every contender over several rounds; each round measures them all
// in turn, so that a busy neighbour on the machine weighs on all of them alike.
std::vector<double> MeasureAll(const std::vector<TPage>& pages, const std::vector<TRun>& runs, int rounds,
                               double seconds) {
    // Starts at zero and keeps the highest figure of each contender, so one slow round does not
    // lower its result.
    std::vector<double> best(runs.size(), 0.0);
    for (int round = 0; round < rounds; ++round) {
        // Contenders are visited in list order, so each figure's index equals its contender's
        // position in the list passed in.
        for (std::size_t k = 0; k < runs.size(); ++k)
            best[k] = std::max(best[k], MeasureMBs(pages, runs[k], seconds));
    }
    return best;
}

// Counts '<' bytes without parsing: a single pass over the input, which sets the ceiling.
std::size_t MemchrScan(const std::string& bytes) {
    std::size_t count = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // Stepping one past each hit keeps memchr from finding the same '<' again; the loop ends when
    // memchr returns null.
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

// Returns the UTF-16 length only so that the conversion's result is used.
std::size_t Convert(const std::string& bytes) { return Utf8ToUtf16(bytes).size(); }

// A fresh parser and a fresh conversion on every call, so both are inside the timing.
std::size_t OursNewParser(const std::string& bytes) {
    TclHtmlParser parser;
    parser.Parse(Utf8ToUtf16(bytes));
    return parser.Tags().Count() + parser.Tables().Count();
}

// The text is converted beforehand and the parser is reused, so only Parse itself is timed.
std::size_t OursParseOnly(TclHtmlParser& parser, const std::u16string& text) {
    parser.Parse(text);
    return parser.Tags().Count() + parser.Tables().Count();
}

std::size_t Gumbo(const std::string& bytes) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.data(), bytes.size());
    // Reads one value from the tree so the parse result is used; the output is freed on every
    // call, so memory does not build up across runs.
    const std::size_t children = output->root->v.element.children.length;
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return children;
}

std::size_t LibXml2(const std::string& bytes) {
    htmlDocPtr doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // 1 when a document with a root element was produced, otherwise 0.
    const std::size_t found = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
    xmlFreeDoc(doc);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument picks the page folder; otherwise the folder compiled in as
    // TALLOWFEN_BENCH_PAGES is used.
    const std::filesystem::path folder = argc > 1 ? argv[1] : TALLOWFEN_BENCH_PAGES;
    std::vector<TPage> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        pages.push_back({entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    // Sorted by name, so the table's order does not depend on directory iteration order.
    std::sort(pages.begin(), pages.end(), [](const TPage& a, const TPage& b) { return a.Name < b.Name; });
    if (pages.empty()) {
        std::fprintf(stderr, "no .html pages in %s\n", folder.c_str());
        return 1;
    }
    // Sets up libxml2's global state once, before any htmlReadMemory call; xmlCleanupParser
    // releases it at the end.
    xmlInitParser();

    std::printf("%-16s %9s %7s %7s %9s\n", "page", "bytes", "tags", "tables", "cells");
    // A per-page summary, not timed: tags, tables, and cells summed over every row of every table.
    for (const TPage& page : pages) {
        TclHtmlParser parser;
        parser.Parse(Utf8ToUtf16(page.Bytes));
        std::size_t cells = 0;
        for (const TclHtmlTable* table : parser.Tables())
            for (const TclHtmlTableRow* row : table->Rows())
                cells += row->Cells().Count();
        std::printf("%-16s %9zu %7d %7d %9zu\n", page.Name.c_str(), page.Bytes.size(), parser.Tags().Count(),
                    parser.Tables().Count(), cells);
    }

    // Converted once, outside the timing, in the same order as pages.
    std::vector<std::u16string> texts;
    for (const TPage& page : pages)
        texts.push_back(Utf8ToUtf16(page.Bytes));
    TclHtmlParser reused;
    // Index of the text for the parse-only contender. It ignores its argument, but MeasureMBs
    // calls it once per page in page order, so next wraps to 0 after each pass and stays in step
    // with the page whose size is counted.
    std::size_t next = 0;

    // The order of this list fixes the indices read below: 0 memchr, 1 conversion, 2 new parser, 3
    // reused parser, 4 Gumbo, 5 libxml2.
    const std::vector<double> figures = MeasureAll(
        pages,
        {MemchrScan, Convert, OursNewParser,
         [&](const std::string&) {
             const std::size_t result = OursParseOnly(reused, texts[next]);
             next = (next + 1) % texts.size();
             return result;
         },
         Gumbo, LibXml2},
        7, 0.25);
    const double memchrMBs = figures[0];
    const double convertMBs = figures[1];
    const double oursMBs = figures[2];
    const double parseOnlyMBs = figures[3];
    const double gumboMBs = figures[4];
    const double libxml2MBs = figures[5];

    std::printf("\nMB/s of UTF-8 input, best of 7 rounds over all pages, contenders taking turns:\n");
    std::printf("  %-44s %9.1f\n", "memchr scan for \"<\" (ceiling)", memchrMBs);
    std::printf("  %-44s %9.1f\n", "UTF-8 -> UTF-16 conversion alone", convertMBs);
    std::printf("  %-44s %9.1f\n", "TclHtmlParser, conversion + parse (new parser)", oursMBs);
    std::printf("  %-44s %9.1f\n", "TclHtmlParser, parse only (reused parser)", parseOnlyMBs);
    std::printf("  %-44s %9.1f\n", "Gumbo", gumboMBs);
    std::printf("  %-44s %9.1f\n", "libxml2 htmlReadMemory", libxml2MBs);
    std::printf("\nratios of TclHtmlParser (conversion + parse):\n");
    // A ratio above 1 means TclHtmlParser is faster than the other parser.
    std::printf("  x Gumbo    %6.1f   (goal 20)\n", oursMBs / gumboMBs);
    std::printf("  x libxml2  %6.1f   (goal 8)\n", oursMBs / libxml2MBs);
    std::printf("  of memchr  %6.2f\n", oursMBs / memchrMBs);
    xmlCleanupParser();
    return 0;
}
