/*
 * Renders the pages of a demo resource-search site as HTML strings and registers the three GET
 * routes that serve them. TDemoSitePages holds a catalogue reference and the site root; each full
 * page joins PageHead, a body and PageFoot, with links built from the root. The search route reads
 * the keyword and page from the query and asks the shared state whether that keyword redirects. It
 * then renders the count cell, one page of results and the navigation. The detail route looks up
 * an id and, following the state's overload choice, returns either the detail page or the overload
 * page.
 */
#include "DemoSite.h"

#include "DemoState.h"
#include "DemoText.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <cstdio>

namespace {

constexpr const char* HtmlType = "text/html; charset=utf-8";

// The seconds shown are derived from the count: 0.004 plus count modulo 47 thousandths. For
// example, 100 results show 0.010 seconds, because 100 % 47 = 6. A count of zero gives the fixed
// no-result marker instead.
std::string CountCell(std::size_t count)
{
    if (count == 0) return std::string(DemoNoResultMarker);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", 0.004 + static_cast<double>(count % 47) * 0.001);
    return std::string(DemoCountCellStart) + ">找到" + DemoFormatThousands(static_cast<long long>(count))
           + "个资源，用时" + seconds + "秒</td>";
}

// Each result is its own table. Only linked items get an anchor to the detail page; the others get
// their name in a span of class gone plus a note. The added date is inserted unescaped.
std::string ResultTable(const TDemoResource& item, const std::string& detailAddress)
{
    std::string html = "<" + std::string(DemoResultTableSource) + ">\n<tr>\n<td class=\"item\">";
    if (item.Linked)
        html += "<a href=\"" + DemoHtmlEscape(detailAddress) + "\" target=\"_blank\">" + DemoHtmlEscape(item.FileName) + "</a>";
    else
        html += "<span class=\"gone\">" + DemoHtmlEscape(item.FileName) + "</span><span class=\"note\">（该资源已失效）</span>";
    html += "<br />\n<span class=\"info\">文件大小：" + DemoHtmlEscape(item.SizeText) + "</span>&nbsp;&nbsp;<span class=\"info\">收录时间："
            + item.AddedDate + "</span>";
    html += "</td>\n</tr>\n</table>\n";
    return html;
}

// Shows up to ten page numbers, starting four before the current page and clamped to 1 and
// pageCount. For page 7 of 20, first = 3 and last = 12. The previous link appears at most one page
// past the end. A page past the end marks no number as current.
std::string Navigation(const std::string& keyword, long long page, long long pageCount)
{
    const std::string query = "/s.php?w=" + DemoEncodeQueryValue(keyword) + "&amp;order=0&amp;page=";
    std::string html = "<div class=\"pages\">";
    if (page > 1 && page <= pageCount + 1)
        html += "<a href=\"" + query + std::to_string(page - 1) + "\">上一页</a> ";
    const long long first = std::max(1LL, std::min(page, pageCount) - 4);
    const long long last = std::min(pageCount, first + 9);
    for (long long n = first; n <= last; ++n) {
        if (n == page)
            html += "<span class=\"current\">" + std::to_string(n) + "</span> ";
        else
            html += "<a href=\"" + query + std::to_string(n) + "\">" + std::to_string(n) + "</a> ";
    }
    if (page < pageCount) html += "<a href=\"" + query + std::to_string(page + 1) + "\">下一页</a>";
    html += "</div>\n";
    return html;
}

// The id in "/d/<id>.html"; nothing for any other form.
std::optional<int> DetailId(const std::string& digits)
{
    int id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

// A missing page means page 1, as does text that is not wholly a number or that is below 1, such
// as "-5". A number too large for long long becomes the largest value, which always lands past the
// last page.
long long PageNumber(const std::optional<std::string>& text)
{
    if (!text) return 1;
    long long page = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), page);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<long long>::max();  // surely past the end
    if (error != std::errc() || end != text->data() + text->size() || page < 1) return 1;
    return page;
}

} // namespace

TDemoSitePages::TDemoSitePages(const TDemoCatalogue& catalogue, std::string root)
    : FCatalogue(catalogue), FRoot(std::move(root))
{
}

std::string TDemoSitePages::DetailAddress(int id) const
{
    return FRoot + "/d/" + std::to_string(id) + ".html";
}

// The title goes in as given, so callers escape what they pass. The root is written into a script
// variable and into each header link.
std::string TDemoSitePages::PageHead(const std::string& title) const
{
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
           "<meta name=\"keywords\" content=\"Kestavo,资源搜索,ed2k,电驴\" />\n"
           "<title>" + title + "</title>\n"
           "<link rel=\"stylesheet\" type=\"text/css\" href=\"/static/site.css\" />\n"
           "<script type=\"text/javascript\">var site_root = \"" + FRoot + "\"; function go_home() { location.href = site_root; }</script>\n"
           "</head>\n<body>\n"
           "<!-- header -->\n"
           "<div id=\"top\"><a href=\"" + FRoot + "/\">首页</a> | <a href=\"" + FRoot + "/hot.php\">热门资源</a> | "
           "<a href=\"" + FRoot + "/new.php\">最新收录</a> | <a href=\"" + FRoot + "/help.html\">使用帮助</a></div>\n";
}

std::string TDemoSitePages::PageFoot() const
{
    return "<!-- footer -->\n"
           "<div id=\"foot\">Copyright &copy; 2008-2013 Kestavo 资源搜索 | <a href=\"" + FRoot + "/about.html\">关于我们</a></div>\n"
           "<script type=\"text/javascript\">var _stat = _stat || []; _stat.push([\"_trackPageview\"]);</script>\n"
           "</body>\n</html>\n";
}

std::string TDemoSitePages::SearchForm(const std::string& keyword) const
{
    return "<form name=\"search\" action=\"/s.php\" method=\"get\">"
           "<input type=\"text\" name=\"w\" size=\"40\" value=\"" + DemoHtmlEscape(keyword) + "\" />"
           "<input type=\"hidden\" name=\"order\" value=\"0\" />"
           "<input type=\"submit\" value=\"搜索\" /></form>\n";
}

std::string TDemoSitePages::SearchPage(const std::string& keyword, long long page, bool redirect) const
{
    // The redirect page holds no results, only a script that sends the browser to the site root.
    if (redirect)
        return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
               "<script>location.href='" + FRoot + "'</script>\n</head>\n<body></body>\n</html>\n";

    const auto found = FCatalogue.Search(keyword);
    const long long count = static_cast<long long>(found.size());
    // Rounds up: 23 results make 3 pages, and 0 results make 0.
    const long long pageCount = (count + ResultsPerPage - 1) / ResultsPerPage;
    std::string html = PageHead(DemoHtmlEscape(keyword) + " - Kestavo 资源搜索");
    html += "<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\" class=\"bar\">\n<tr>\n<td>"
            + SearchForm(keyword) + "</td>\n" + CountCell(found.size()) + "\n</tr>\n</table>\n";
    html += "<!-- results -->\n<div id=\"results\">\n";
    if (count == 0) {
        html += "<p class=\"empty\">没有找到与“" + DemoHtmlEscape(keyword) + "”相关的资源，请换个关键字试试。</p>\n";
    } else if (page > pageCount) {
        html += "<p class=\"empty\">第" + std::to_string(page) + "页没有更多资源了。</p>\n";
    } else {
        // Here page is at most pageCount, so the product stays small. For example, with 23
        // results, page 3 lists indices 20 to 22.
        const long long first = (page - 1) * ResultsPerPage;
        const long long last = std::min(count, first + ResultsPerPage);
        for (long long i = first; i < last; ++i) {
            const TDemoResource& item = *found[static_cast<std::size_t>(i)];
            html += ResultTable(item, DetailAddress(item.Id));
        }
    }
    html += "</div>\n";
    if (count > 0) html += Navigation(keyword, page, pageCount);
    html += PageFoot();
    return html;
}

std::string TDemoSitePages::DetailPage(const TDemoResource& item) const
{
    // The escaped name serves as both the heading and the anchor text. The ed2k link is escaped
    // separately for the href, while the hash and date go in unescaped.
    const std::string name = DemoHtmlEscape(item.FileName);
    std::string html = PageHead(name + " - Kestavo 资源搜索");
    html += "<div id=\"detail\">\n<h1>" + name + "</h1>\n"
            "<table width=\"700\" border=\"0\" cellpadding=\"4\" cellspacing=\"0\">\n"
            "<tr><td>文件大小：" + DemoHtmlEscape(item.SizeText) + "</td></tr>\n"
            "<tr><td>收录时间：" + item.AddedDate + "</td></tr>\n"
            "<tr><td>文件Hash：" + item.Hash + "</td></tr>\n"
            "</table>\n"
            "<!-- download -->\n"
            "<p class=\"down\">电驴下载：<a href=\"" + DemoHtmlEscape(item.Ed2kLink()) + "\">" + name + "</a></p>\n"
            "<p class=\"tip\">请使用电驴(eMule)或迅雷下载。</p>\n</div>\n";
    html += PageFoot();
    return html;
}

std::string TDemoSitePages::HomePage() const
{
    return PageHead("Kestavo 资源搜索") + "<div id=\"home\">\n" + SearchForm("") + "</div>\n" + PageFoot();
}

// Static because it needs neither the catalogue nor the root; its text carries the marker the
// client looks for.
std::string TDemoSitePages::OverloadPage()
{
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
           + std::string(DemoOverloadMarker) + "，请稍后再试。</body></html>\n";
}

void RegisterSiteHandlers(httplib::Server& server, const TDemoSitePages& pages, const TDemoCatalogue& catalogue,
                          TDemoState& state)
{
    server.Get("/", [&pages](const httplib::Request&, httplib::Response& res) {
        res.set_content(pages.HomePage(), HtmlType);
    });
    server.Get(R"(/s\.php)", [&pages, &state](const httplib::Request& req, httplib::Response& res) {
        // A missing w is treated as the empty keyword. Redirecting needs a non-empty redirect
        // keyword, so an empty keyword never redirects.
        const std::string keyword = DemoQueryValue(req.target, "w").value_or("");
        const std::string redirectKeyword = state.RedirectKeyword();
        const bool redirect = !redirectKeyword.empty() && keyword == redirectKeyword;
        res.set_content(pages.SearchPage(keyword, PageNumber(DemoQueryValue(req.target, "page")), redirect), HtmlType);
    });
    server.Get(R"(/d/(\d+)\.html)", [&pages, &catalogue, &state](const httplib::Request& req, httplib::Response& res) {
        // The route pattern already admits only digits. DetailId still fails on values too large
        // for int, and an unknown id also answers 404.
        const auto id = DetailId(req.matches[1]);
        const TDemoResource* item = id ? catalogue.Find(*id) : nullptr;
        if (!item) {
            res.status = 404;
            res.set_content("<html><body>资源不存在</body></html>", HtmlType);
            return;
        }
        // The real site answers its overload page with status 200; the client tells it by its text.
        res.set_content(state.NextDetailOverloaded(item->Id) ? TDemoSitePages::OverloadPage() : pages.DetailPage(*item),
                        HtmlType);
    });
}
