// Which tiles the result list shows and in which order: the filter text with the
// category filter, and the three orders over real tiles.
#include "ui/ResourcePartControl.h"
#include "ui/ResultListView.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Failures show the titles.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

struct TTiles {
    std::vector<std::unique_ptr<TRPartLayoutGroup>> Owned;
    std::vector<TRPartLayoutGroup*> List;
    void Add(const QString& title, const QString& size = QStringLiteral("1 MB")) {
        auto tile = std::make_unique<TRPartLayoutGroup>();
        tile->SetRCaption(title);
        tile->SetRExt(title);
        tile->SetRSize(size);
        List.push_back(tile.get());
        Owned.push_back(std::move(tile));
    }
};

QStringList Titles(const std::vector<TRPartLayoutGroup*>& tiles) {
    QStringList titles;
    for (const TRPartLayoutGroup* tile : tiles) titles << tile->RCaption();
    return titles;
}

QStringList ShownTitles(const TResultListView& view, const std::vector<TRPartLayoutGroup*>& tiles) {
    QStringList titles;
    for (TRPartLayoutGroup* tile : view.Arrange(tiles))
        if (view.Shows(*tile)) titles << tile->RCaption();
    return titles;
}

TEST(ResultListView, TheFilterTextAndTheCategoryMustBothPass) {
    TTiles tiles;
    for (const char* title : {"Avatar.2009.1080p.MKV", "avatar soundtrack.flac", "Avatar making of.rar",
                              "阿凡达 Avatar 国语.mp4", "Titanic.avi"})
        tiles.Add(QString::fromUtf8(title));
    TResultListView view;
    EXPECT_EQ(view.CountShown(tiles.List), 5);

    EXPECT_TRUE(view.SetFilterText(QStringLiteral("AVATAR")));
    EXPECT_EQ(ShownTitles(view, tiles.List),
              QStringList({"Avatar.2009.1080p.MKV", "avatar soundtrack.flac", "Avatar making of.rar", "阿凡达 Avatar 国语.mp4"}));
    EXPECT_TRUE(view.SetFilterText(QStringLiteral("avatar  阿凡达")));
    EXPECT_EQ(ShownTitles(view, tiles.List), QStringList({"阿凡达 Avatar 国语.mp4"}));
    EXPECT_FALSE(view.SetFilterText(QStringLiteral(" avatar 阿凡达 ")));   // the same words

    // The Video button's rule in FilterStatus, the text on top of it.
    for (TRPartLayoutGroup* tile : tiles.List) tile->SetFilterStatus(tile->RFileType() == RFTVideo);
    view.SetFilterText(QStringLiteral("avatar"));
    EXPECT_EQ(ShownTitles(view, tiles.List), QStringList({"Avatar.2009.1080p.MKV", "阿凡达 Avatar 国语.mp4"}));
    EXPECT_EQ(view.CountShown(tiles.List), 2);
    view.SetFilterText(QString());
    EXPECT_EQ(view.CountShown(tiles.List), 3);   // the category alone
}

TEST(ResultListView, LargestFirstWithTiesInSiteOrderAndUnreadableSizesLast) {
    TTiles tiles;
    tiles.Add("a", "未知");
    tiles.Add("b", "文件大小：700 MB");
    tiles.Add("c", "1.2 GB");
    tiles.Add("d", "700MB");
    tiles.Add("e", "1,234.56 MB");
    tiles.Add("f", "");
    tiles.Add("g", "约 334 MB");
    TResultListView view;
    EXPECT_FALSE(view.SetOrder(TResultOrder::SiteOrder));
    EXPECT_EQ(Titles(view.Arrange(tiles.List)), QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_TRUE(view.SetOrder(TResultOrder::LargestFirst));
    // 1,234.56 MB is a little more than 1.2 GB (1,228.8 MB); the two 700 MB keep their order.
    EXPECT_EQ(Titles(view.Arrange(tiles.List)), QStringList({"e", "c", "b", "d", "g", "a", "f"}));
    // The list itself is untouched.
    EXPECT_EQ(Titles(tiles.List), QStringList({"a", "b", "c", "d", "e", "f", "g"}));
}

TEST(ResultListView, ByNameInTheLocalesCollation) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    TTiles tiles;
    for (const char* title : {"城市.mkv", "变形金刚.mkv", "阿凡达.mkv", "第10集.mp4", "第2集.mp4", "阿凡达.mkv"})
        tiles.Add(QString::fromUtf8(title));
    TResultListView view;
    view.SetOrder(TResultOrder::ByName);
    const std::vector<TRPartLayoutGroup*> arranged = view.Arrange(tiles.List);
    QLocale::setDefault(previous);
    // Pinyin order (a, bian, cheng, di), not code points (变 U+53D8 and 城 U+57CE before 阿 U+963F), and numbers as numbers; the two
    // equal titles keep their places in the site's order.
    EXPECT_EQ(Titles(arranged), QStringList({"阿凡达.mkv", "阿凡达.mkv", "变形金刚.mkv", "城市.mkv", "第2集.mp4", "第10集.mp4"}));
    EXPECT_EQ(arranged[0], tiles.List[2]);
    EXPECT_EQ(arranged[1], tiles.List[5]);
}

TEST(ResultListView, ByNameReadsNumbersAsNumbersOverManyTiles) {
    // A desktop's locale (the C locale collates by code points alone).
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TTiles tiles;
    for (int i = 999; i >= 0; --i) tiles.Add(QStringLiteral("第%1集.mkv").arg(i));
    TResultListView view;
    QLocale::setDefault(previous);
    view.SetOrder(TResultOrder::ByName);
    // Twice: the second time with the collation keys kept from the first.
    for (int round = 0; round < 2; ++round) {
        const std::vector<TRPartLayoutGroup*> arranged = view.Arrange(tiles.List);
        ASSERT_EQ(arranged.size(), 1000u);
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(arranged[i]->RCaption(), QStringLiteral("第%1集.mkv").arg(i));
    }
}

}  // namespace
