#pragma once
// The menu a right click on a result tile opens, and the small pieces its entries
// need (the links one per line, the detail page's full address, the clipboard).
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QWidget;

// What the entries do; the window that opens the menu fills them in.
struct TTileMenuActions {
    std::function<void()> CopyLink;           // "复制ed2k链接"
    std::function<void()> OpenDetailPage;     // "打开详情页"
    std::function<void()> Download;           // "下载", as the tile's download arrow
    std::function<void()> CopyCheckedLinks;   // "复制选中的链接"
};

// Opens the menu at `globalPos` without waiting for it (it deletes itself when closed).
// "复制选中的链接" is offered only when more than one tile is checked. The menu is
// named "TileMenu" and its entries "CopyLinkAction", "OpenDetailPageAction",
// "DownloadAction" and "CopyCheckedLinksAction".
QMenu* PopUpTileMenu(QWidget* parent, const QPoint& globalPos, int checkedCount, TTileMenuActions actions);

// The known links, one per line; tiles whose link is not known yet are left out.
QString JoinKnownLinks(const std::vector<QString>& links);

// A detail address as the page gave it, made whole with the site's root when the page
// gave a path only.
QString DetailPageAddress(const QString& searchUrl, const QString& siteRoot);

void CopyTextToClipboard(const QString& text);
