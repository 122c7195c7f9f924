#pragma once
// The resource site: count and list pages of a keyword search, detail pages with the
// ed2k anchor, and the overload page.
#include "DemoCatalogue.h"

#include <string>
#include <string_view>

namespace httplib { class Server; }
class TDemoState;

// Texts of the site's markup that the client looks for.
inline constexpr std::string_view DemoResultTableSource =
    R"(table style="width:700px;word-break:break-all;word-wrap:break-word" border="0" cellpadding="0" cellspacing="0")";
inline constexpr std::string_view DemoCountCellStart = R"(<td align="right" nowrap style="padding-right:10px")";
inline constexpr std::string_view DemoNoResultMarker =
    R"(<td align="right" nowrap style="padding-right:10px">找到0个资源，用时0秒</td>)";
inline constexpr std::string_view DemoOverloadMarker = "<title>抱歉，请您明天再来</title></head><body>服务器负担过重";

class TDemoSitePages {
public:
    static constexpr int ResultsPerPage = 10;

    // `root`: scheme, host and port, without a trailing slash; links and the redirect use it.
    TDemoSitePages(const TDemoCatalogue& catalogue, std::string root);

    const std::string& Root() const { return FRoot; }
    // The search page for a keyword (UTF-8): the count cell (or the no-result marker)
    // and the results of page `page` (1-based), ten result tables at most; a page past
    // the end holds none. With `redirect` the page only sends the browser home.
    std::string SearchPage(const std::string& keyword, long long page, bool redirect) const;
    std::string DetailPage(const TDemoResource& item) const;
    std::string HomePage() const;
    static std::string OverloadPage();
    std::string DetailAddress(int id) const;

private:
    std::string PageHead(const std::string& title) const;
    std::string PageFoot() const;
    std::string SearchForm(const std::string& keyword) const;

    const TDemoCatalogue& FCatalogue;
    std::string FRoot;
};

// GET "/", "/s.php" and "/d/<id>.html" on the site's server.
void RegisterSiteHandlers(httplib::Server& server, const TDemoSitePages& pages, const TDemoCatalogue& catalogue,
                          TDemoState& state);
