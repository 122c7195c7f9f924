/*
 * Builds a result tile's context menu from callbacks supplied by the caller. It also provides the
 * helpers those callbacks use: joining the known links, completing a detail address from the
 * site's root, and putting text on the clipboard.
 */
#include "ui/TileMenu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStringList>

namespace {

void AddEntry(QMenu* menu, const char* name, const QString& text, std::function<void()> action) {
    QAction* entry = menu->addAction(text);
    entry->setObjectName(QString::fromLatin1(name));
    // The callback is moved into the slot. An empty std::function makes the entry do nothing
    // rather than throw. The menu is the connection's context, so the connection is removed with
    // the menu.
    QObject::connect(entry, &QAction::triggered, menu, [action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace

QMenu* PopUpTileMenu(QWidget* parent, const QPoint& globalPos, int checkedCount, TTileMenuActions actions) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("TileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    AddEntry(menu, "CopyLinkAction", QStringLiteral("复制ed2k链接"), std::move(actions.CopyLink));
    AddEntry(menu, "OpenDetailPageAction", QStringLiteral("打开详情页"), std::move(actions.OpenDetailPage));
    AddEntry(menu, "DownloadAction", QStringLiteral("下载"), std::move(actions.Download));
    // With one checked tile or none, CopyCheckedLinks is not offered and is dropped unused.
    if (checkedCount > 1) {
        menu->addSeparator();
        AddEntry(menu, "CopyCheckedLinksAction", QStringLiteral("复制选中的链接"), std::move(actions.CopyCheckedLinks));
    }
    // popup returns at once. Because of WA_DeleteOnClose, the returned pointer is only valid while
    // the menu is open.
    menu->popup(globalPos);
    return menu;
}

QString JoinKnownLinks(const std::vector<QString>& links) {
    QStringList known;
    for (const QString& link : links)
        if (!link.isEmpty()) known << link;
    return known.join(QLatin1Char('\n'));
}

QString DetailPageAddress(const QString& searchUrl, const QString& siteRoot) {
    if (searchUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        searchUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return searchUrl;
    QString root = siteRoot;
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return searchUrl.startsWith(QLatin1Char('/')) ? root + searchUrl : root + QLatin1Char('/') + searchUrl;
}

void CopyTextToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}
