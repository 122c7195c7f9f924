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

struct TPage {
    std::string Name;
    std::string Bytes;
};

volatile std::size_t Sink;

// MB/s (10^6 bytes) of the best of several rounds, each running over all pages for at
// least the given time, so that a busy neighbour on the machine disturbs the figure less.
double MeasureMBs(const std::vector<TPage>& pages, const std::function<std::size_t(const std::string&)>& run,
                  double seconds = 0.4, int rounds = 5) {
    using Clock = std::chrono::steady_clock;
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        std::size_t bytes = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0;
        do {
            for (const TPage& page : pages) {
                Sink = Sink + run(page.Bytes);
                bytes += page.Bytes.size();
            }
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        best = std::max(best, bytes / elapsed / 1e6);
    }
    return best;
}

std::size_t MemchrScan(const std::string& bytes) {
    std::size_t count = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

std::size_t Convert(const std::string& bytes) { return Utf8ToUtf16(bytes).size(); }

std::size_t OursNewParser(const std::string& bytes) {
    TclHtmlParser parser;
    parser.Parse(Utf8ToUtf16(bytes));
    return parser.Tags().Count() + parser.Tables().Count();
}

std::size_t OursParseOnly(TclHtmlParser& parser, const std::u16string& text) {
    parser.Parse(text);
    return parser.Tags().Count() + parser.Tables().Count();
}

std::size_t Gumbo(const std::string& bytes) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.data(), bytes.size());
    const std::size_t children = output->root->v.element.children.length;
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return children;
}

std::size_t LibXml2(const std::string& bytes) {
    htmlDocPtr doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    const std::size_t found = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
    xmlFreeDoc(doc);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : TALLOWFEN_BENCH_PAGES;
    std::vector<TPage> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        pages.push_back({entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    std::sort(pages.begin(), pages.end(), [](const TPage& a, const TPage& b) { return a.Name < b.Name; });
    if (pages.empty()) {
        std::fprintf(stderr, "no .html pages in %s\n", folder.c_str());
        return 1;
    }
    xmlInitParser();

    std::printf("%-16s %9s %7s %7s %9s\n", "page", "bytes", "tags", "tables", "cells");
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

    std::vector<std::u16string> texts;
    for (const TPage& page : pages)
        texts.push_back(Utf8ToUtf16(page.Bytes));
    TclHtmlParser reused;
    std::size_t next = 0;

    const double memchrMBs = MeasureMBs(pages, MemchrScan);
    const double convertMBs = MeasureMBs(pages, Convert);
    const double oursMBs = MeasureMBs(pages, OursNewParser);
    const double parseOnlyMBs = MeasureMBs(pages, [&](const std::string&) {
        const std::size_t result = OursParseOnly(reused, texts[next]);
        next = (next + 1) % texts.size();
        return result;
    });
    const double gumboMBs = MeasureMBs(pages, Gumbo, 0.4, 3);
    const double libxml2MBs = MeasureMBs(pages, LibXml2, 0.4, 3);

    std::printf("\nMB/s of UTF-8 input, best of several rounds over all pages:\n");
    std::printf("  %-44s %9.1f\n", "memchr scan for \"<\" (ceiling)", memchrMBs);
    std::printf("  %-44s %9.1f\n", "UTF-8 -> UTF-16 conversion alone", convertMBs);
    std::printf("  %-44s %9.1f\n", "TclHtmlParser, conversion + parse (new parser)", oursMBs);
    std::printf("  %-44s %9.1f\n", "TclHtmlParser, parse only (reused parser)", parseOnlyMBs);
    std::printf("  %-44s %9.1f\n", "Gumbo", gumboMBs);
    std::printf("  %-44s %9.1f\n", "libxml2 htmlReadMemory", libxml2MBs);
    std::printf("\nratios of TclHtmlParser (conversion + parse):\n");
    std::printf("  x Gumbo    %6.1f   (goal 20)\n", oursMBs / gumboMBs);
    std::printf("  x libxml2  %6.1f   (goal 8)\n", oursMBs / libxml2MBs);
    std::printf("  of memchr  %6.2f\n", oursMBs / memchrMBs);
    xmlCleanupParser();
    return 0;
}
