/*
 * Tests the search site that the demo services serve over HTTP: count pages, list pages,
 * redirects, detail pages, overload answers, the forum pages and the control paths. Each test
 * fetches pages from the suite's shared services with FetchGet or FetchPost. It compares what
 * comes back with the catalogue's own search results, so page contents are checked against data
 * rather than fixed text. Control posts change shared state such as the redirect keyword, the
 * overload items and rate, and the latency. The base fixture's SetUp resets that state before
 * every test, so one test's changes never reach the next.
 */
#include "DemoSite.h"
#include "DemoTestSupport.h"
#include "DemoText.h"

#include <nlohmann/json.hpp>

namespace {

class DemoSite : public TDemoServicesTest {
protected:
    // Page 0 leaves the page parameter out; list pages are numbered from 1.
    static std::string SearchPath(const std::string& keyword, int page = 0)
    {
        std::string path = "/s.php?w=" + DemoEncodeQueryValue(keyword) + "&order=0";
        if (page > 0) path += "&page=" + std::to_string(page);
        return path;
    }
    static std::string Page(const std::string& path)
    {
        const TFetched fetched = FetchGet(Roots().Site, path);
        // A wrong status fails the test, but the body is still returned so the caller's checks
        // report on it too.
        EXPECT_EQ(fetched.Status, 200) << path << ": " << fetched.Body;
        return fetched.Body;
    }
    static std::string CountCellOf(std::size_t count)
    {
        // The exact count text a page must contain; for 2400 matches it reads 找到2,400个资源，用时 after
        // the cell's opening.
        return std::string(DemoCountCellStart) + ">找到" + DemoFormatThousands(static_cast<long long>(count)) + "个资源，用时";
    }
    static std::size_t ResultTables(const std::string& page)
    {
        // Counts opening result-table tags, one for each result on a list page.
        return CountOf(page, "<" + std::string(DemoResultTableSource) + ">");
    }
};

} // namespace

TEST_F(DemoSite, CountPageCarriesTheCountCell)
{
    const auto& catalogue = Services().Catalogue();
    // Upper- and lower-case escapes must mean the same keyword, and THE+paper must be read as the
    // lowercase keyword with a space.
    const struct {
        std::string Query;     // as the client sends it
        std::string Keyword;   // what the site must have understood
    } cases[] = {
        {"%e7%94%b5%e5%bd%b1", "电影"},
        {"%E7%94%B5%E5%BD%B1", "电影"},
        {"THE+paper", "the paper"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::size_t expected = catalogue.Search(c.Keyword).size();
        // A keyword with no matches would get the no-result page instead of a count cell.
        ASSERT_GT(expected, 0u) << c.Keyword;
        const std::string page = Page("/s.php?w=" + c.Query + "&order=0");
        EXPECT_NE(page.find(CountCellOf(expected)), std::string::npos) << c.Query;
        EXPECT_EQ(page.find(DemoNoResultMarker), std::string::npos);
    }
    // Every resource matches the empty keyword: a count with a thousands separator.
    EXPECT_NE(Page(SearchPath("")).find("找到2,400个资源，用时"), std::string::npos);
}

TEST_F(DemoSite, NoMatchAnswersWithTheNoResultMarker)
{
    const std::string page = Page(SearchPath("zzqqxx"));
    EXPECT_NE(page.find(DemoNoResultMarker), std::string::npos);
    EXPECT_EQ(ResultTables(page), 0u);
    // Page 1 of a search with no matches has no tables either.
    EXPECT_EQ(ResultTables(Page(SearchPath("zzqqxx", 1))), 0u);
}

TEST_F(DemoSite, RedirectKeywordSendsTheBrowserToTheServedRoot)
{
    const std::string marker = "<script>location.href='" + Roots().Site + "'</script>";
    // SetUp cleared the redirect keyword, so before the control post this is an ordinary page.
    EXPECT_EQ(Page(SearchPath("跳转")).find(marker), std::string::npos);
    ASSERT_EQ(FetchPost(Roots().Site, "/_control/redirect", R"({"keyword":"跳转"})", "application/json").Status, 200);
    const std::string page = Page(SearchPath("跳转"));
    EXPECT_NE(page.find(marker), std::string::npos);
    EXPECT_EQ(page.find(DemoNoResultMarker), std::string::npos);
    // Other keywords are not redirected; the marker never appears on an ordinary page.
    EXPECT_EQ(Page(SearchPath("电影")).find(marker), std::string::npos);
}

TEST_F(DemoSite, ListPagesHoldTenResultTablesUntilTheEnd)
{
    const auto found = Services().Catalogue().Search("电影");
    // Ceiling division: 23 matches would give (23 + 9) / 10 = 3 pages.
    const std::size_t pages = (found.size() + 9) / 10;
    ASSERT_GT(found.size() % 10, 0u) << "the last page should be a partial one";
    for (const int page : {1, 2, static_cast<int>(pages)}) {
        const std::string html = Page(SearchPath("电影", page));
        const std::size_t first = static_cast<std::size_t>(page - 1) * 10;
        // With 23 matches, page 3 starts at 20 and expects min(10, 3) = 3 tables, while pages 1
        // and 2 expect 10.
        const std::size_t expected = std::min<std::size_t>(10, found.size() - first);
        EXPECT_EQ(ResultTables(html), expected) << "page " << page;
        EXPECT_EQ(CountOf(html, "文件大小："), expected);
        EXPECT_NE(html.find(CountCellOf(found.size())), std::string::npos);
        // In catalogue order, each with its detail address and its size text.
        std::size_t at = 0;
        for (std::size_t i = first; i < first + expected; ++i) {
            const TDemoResource& item = *found[i];
            // Each search starts where the previous name was found, so the names must appear in
            // catalogue order.
            at = html.find(DemoHtmlEscape(item.FileName), at);
            ASSERT_NE(at, std::string::npos) << item.FileName;
            if (item.Linked) {
                // The link is searched for in the whole page, not only after the name.
                EXPECT_NE(html.find("<a href=\"" + Services().SitePages().DetailAddress(item.Id) + "\""), std::string::npos);
            }
            EXPECT_NE(html.find("文件大小：" + DemoHtmlEscape(item.SizeText) + "</span>", at), std::string::npos);
        }
        // What surrounds the results on a real page.
        EXPECT_NE(html.find("<!-- results -->"), std::string::npos);
        EXPECT_NE(html.find("<script"), std::string::npos);
        EXPECT_NE(html.find("<div class=\"pages\">"), std::string::npos);
    }
    // The page without a number is page 1, as the count request expects.
    EXPECT_EQ(ResultTables(Page(SearchPath("电影"))), 10u);
}

TEST_F(DemoSite, PagePastTheEndHasNoResultTable)
{
    const auto found = Services().Catalogue().Search("电影");
    // The first page number past the last page of results.
    const int past = static_cast<int>((found.size() + 9) / 10) + 1;
    // The last value is too large for any integer type, yet the page must still answer 200 with
    // the count and no tables.
    for (const std::string& page : {std::to_string(past), std::to_string(past + 100), std::string("99999999999999999999999")}) {
        const std::string html = Page("/s.php?w=" + DemoEncodeQueryValue("电影") + "&order=0&page=" + page);
        EXPECT_EQ(ResultTables(html), 0u) << page;
        EXPECT_NE(html.find(CountCellOf(found.size())), std::string::npos);
    }
}

TEST_F(DemoSite, WithdrawnItemsAreListedWithoutALink)
{
    const auto& items = Services().Catalogue().Items();
    // The first item in the catalogue without a link.
    const auto withdrawn = std::find_if(items.begin(), items.end(), [](const auto& item) { return !item.Linked; });
    ASSERT_NE(withdrawn, items.end());
    const std::string html = Page(SearchPath(withdrawn->FileName));
    const auto table = html.find(DemoResultTableSource);
    ASSERT_NE(table, std::string::npos);
    // The text from the first result table up to its closing tag.
    const std::string cell = html.substr(table, html.find("</table>", table) - table);
    EXPECT_EQ(cell.find("<a "), std::string::npos) << cell;
    EXPECT_NE(cell.find(withdrawn->FileName), std::string::npos);
    EXPECT_NE(cell.find("文件大小："), std::string::npos);
}

TEST_F(DemoSite, KeywordIsEscapedWhereThePageShowsIt)
{
    // The characters <, >, the double quote and the single quote must all be escaped wherever the
    // keyword is shown.
    const std::string html = Page(SearchPath("<script>x\"'"));
    EXPECT_EQ(html.find("<script>x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;x&quot;&#39;"), std::string::npos);
}

TEST_F(DemoSite, DetailPageCarriesTheEd2kAnchor)
{
    const TDemoResource& item = *Services().Catalogue().Find(42);
    const std::string html = Page("/d/42.html");
    // Cut the way the client cuts: after "<a href="ed2k://", from the first "|" to the quote.
    const auto start = html.find("<a href=\"ed2k://");
    ASSERT_NE(start, std::string::npos);
    const auto bar = html.find('|', start);
    // Rebuilds the link from the first bar after the anchor's start up to the closing quote.
    const std::string link = "ed2k://|" + html.substr(bar + 1, html.find('"', bar) - bar - 1);
    EXPECT_EQ(link, item.Ed2kLink());
    EXPECT_EQ(html.find(DemoOverloadMarker), std::string::npos);

    // Item 0, an id far too large, and 2401, one past the 2400 items counted for the empty
    // keyword.
    EXPECT_EQ(FetchGet(Roots().Site, "/d/0.html").Status, 404);
    EXPECT_EQ(FetchGet(Roots().Site, "/d/99999999999999.html").Status, 404);
    EXPECT_EQ(FetchGet(Roots().Site, "/d/2401.html").Status, 404);
}

TEST_F(DemoSite, ChosenItemsAnswerWithTheOverloadPage)
{
    ASSERT_EQ(FetchPost(Roots().Site, "/_control/overload", R"({"items":[5,9]})", "application/json").Status, 200);
    // Item 5 is asked for twice, because the overload holds for every request and not only the
    // first.
    for (const int id : {5, 9, 5}) {
        const TFetched fetched = FetchGet(Roots().Site, "/d/" + std::to_string(id) + ".html");
        EXPECT_EQ(fetched.Status, 200);   // the client tells the overload by its text only
        EXPECT_NE(fetched.Body.find(DemoOverloadMarker), std::string::npos) << id;
        EXPECT_EQ(fetched.Body.find("ed2k://"), std::string::npos);
    }
    // Item 6 is not on the list and answers normally.
    EXPECT_EQ(Page("/d/6.html").find(DemoOverloadMarker), std::string::npos);
}

TEST_F(DemoSite, OverloadRateIsSpreadEvenly)
{
    // With no chosen items and a rate of 0.5, every second request is overloaded, starting with
    // the first, in a fixed pattern rather than at random.
    Services().State().SetOverload({}, 0.5);
    std::string pattern;
    for (int i = 0; i < 8; ++i) pattern += Page("/d/100.html").find(DemoOverloadMarker) != std::string::npos ? 'L' : '.';
    EXPECT_EQ(pattern, "L.L.L.L.");
    // A rate of 1.0 overloads every request.
    Services().State().SetOverload({}, 1.0);
    EXPECT_NE(Page("/d/100.html").find(DemoOverloadMarker), std::string::npos);
}

TEST_F(DemoSite, ForumServesItsTwoPages)
{
    const TFetched registration = FetchGet(Roots().Forum, "/member.php?mod=nodrikregister");
    EXPECT_EQ(registration.Status, 200);
    EXPECT_NE(registration.Body.find("注册"), std::string::npos);
    const TFetched login = FetchGet(Roots().Forum, "/member.php?mod=logging&action=login");
    EXPECT_EQ(login.Status, 200);
    EXPECT_NE(login.Body.find("登录"), std::string::npos);
    // The logging page without its action is unknown.
    EXPECT_EQ(FetchGet(Roots().Forum, "/member.php?mod=logging").Status, 404);
}

TEST_F(DemoSite, ControlPathsSetAndReportTheSettings)
{
    EXPECT_EQ(FetchPost(Roots().Update, "/_control/latency", R"({"ms":7})", "application/json").Status, 200);
    // Control posts go to different roots and the state is read from a third, so all four roots
    // share one state.
    EXPECT_EQ(FetchPost(Roots().Account, "/_control/overload", R"({"items":[3],"rate":0.25})", "application/json").Status, 200);
    const auto state = nlohmann::json::parse(FetchGet(Roots().Forum, "/_control/state").Body);
    EXPECT_EQ(state["latencyMs"], 7);
    EXPECT_EQ(state["overloadItems"], nlohmann::json::array({3}));
    EXPECT_EQ(state["overloadRate"], 0.25);
    EXPECT_EQ(Services().State().Latency(), std::chrono::milliseconds(7));

    // Broken JSON, a wrong type, an array and a missing field are each refused with a JSON error.
    for (const char* bad : {"{", R"({"ms":"soon"})", "[1]", "{}"}) {
        const TFetched fetched = FetchPost(Roots().Site, "/_control/latency", bad, "application/json");
        EXPECT_EQ(fetched.Status, 400) << bad;
        EXPECT_TRUE(nlohmann::json::parse(fetched.Body).contains("error"));
    }
    // The refused posts left the latency as it was set before.
    EXPECT_EQ(Services().State().Latency(), std::chrono::milliseconds(7));
}
