/*
 * Tests the result tile TRPartControl and its TRPartLayoutGroup variant through their public
 * setters and their named child widgets: the fixed 284 by 65 size, where each child sits, how the
 * caption is cut with an ellipsis, how the size and status labels line up, the download click, the
 * stored properties and the painted skin. One QApplication is made on first use in SetUp and
 * shared by every test. Child finds widgets by object name, so the names checked here are what the
 * tile must keep. Parameterized suites run the ellipsis, size text and background checks over
 * several inputs, and each generated case is named after its Name field.
 */
#include "ui/ResourcePartControl.h"
#include "ui/SkinBitmaps.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Created on first use and kept until the process ends: destroying it among the
// exit handlers would race Qt's own statics.
QApplication& Application() {
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "ui_tile_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

class TileTest : public ::testing::Test {
protected:
    // Every test makes sure the application exists before it creates any widget.
    void SetUp() override { Application(); }

    template <class T = QWidget>
    static T* Child(const QWidget& tile, const char* name) {
        // findChild searches recursively, so grandchildren such as FCheckBox are found starting
        // from the tile.
        T* child = tile.findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value; a caller that dereferences the result must check it for null, as
        // ChildPlacement does.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QLabel* Caption(const QWidget& tile) { return Child<QLabel>(tile, "RCaptionLabel"); }
    static QLabel* SizeLabel(const QWidget& tile) { return Child<QLabel>(tile, "RSizeLabel"); }
    static QLabel* StatusLabel(const QWidget& tile) { return Child<QLabel>(tile, "RStatusLabel"); }
};

// ---- shape and children ------------------------------------------------------

TEST_F(TileTest, FixedSizeAndChildrenInCreationOrder) {
    TRPartControl tile;
    EXPECT_EQ(tile.size(), QSize(284, 65));
    EXPECT_EQ(tile.maximumSize(), QSize(284, 65));
    // The maximum size equals the size, so resizing to 400 by 100 is clamped back to 284 by 65.
    tile.resize(400, 100);   // the maximum size holds
    EXPECT_EQ(tile.size(), QSize(284, 65));

    auto names = [](const QObject* parent) {
        std::vector<std::string> result;
        // children() keeps the order in which the children were added, so these lists also fix the
        // order in which the tile creates them.
        for (const QObject* child : parent->children()) result.push_back(child->objectName().toStdString());
        return result;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(&tile), (Names{"FTopPanel", "FBottomPanel"}));
    EXPECT_EQ(names(Child(tile, "FTopPanel")), (Names{"FTopPanelBottom", "FTopRightPanel", "RCaptionLabel"}));
    EXPECT_EQ(names(Child(tile, "FBottomPanel")), (Names{"FBottomRightPanel", "RSizeLabel", "RStatusLabel"}));
    EXPECT_EQ(names(Child(tile, "FTopRightPanel")), (Names{"FCheckBox"}));
}

TEST_F(TileTest, ChildPlacement) {
    TRPartControl tile;
    tile.show();
    struct TPlace {
        const char* Name;
        const char* Parent;
        QRect Geometry;   // an empty size: only the position is fixed
    };
    // Positions are relative to the parent; for example, FBottomPanel starts at y 24, right under
    // the 24 high top panel, and both right strips start at 264, which is 284 minus their width of
    // 20.
    const TPlace places[] = {
        {"FTopPanel", "", QRect(0, 0, 284, 24)},
        {"FBottomPanel", "", QRect(0, 24, 284, 41)},
        {"FBottomRightPanel", "FBottomPanel", QRect(264, 0, 20, 41)},
        {"FTopPanelBottom", "FTopPanel", QRect(0, 0, 264, 24)},
        {"FTopRightPanel", "FTopPanel", QRect(264, 0, 20, 24)},
        {"FCheckBox", "FTopRightPanel", QRect(0, 2, 0, 0)},
        {"RCaptionLabel", "FTopPanel", QRect(10, 4, 254, 0)},
        {"RSizeLabel", "FBottomPanel", QRect(10, 5, 0, 0)},
    };
    for (const TPlace& place : places) {
        SCOPED_TRACE(place.Name);
        const QWidget* child = Child(tile, place.Name);
        ASSERT_NE(child, nullptr);
        // Top level panels have the tile as their parent, and the tile's object name is expected
        // to be empty.
        EXPECT_EQ(child->parentWidget()->objectName(), QString::fromLatin1(place.Parent));
        // isVisible only holds because the tile was shown above.
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(child->pos(), place.Geometry.topLeft());
        // A zero width or height in the table means that only the position is checked.
        if (place.Geometry.width() > 0) {
            EXPECT_EQ(child->width(), place.Geometry.width());
        }
        if (place.Geometry.height() > 0) {
            EXPECT_EQ(child->height(), place.Geometry.height());
        }
    }
    // The check box fits the strip: no caption, nothing cut off.
    const auto* box = Child<QCheckBox>(tile, "FCheckBox");
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_LE(box->width(), 20);
    // The box's bottom edge must stay inside the 24 high top strip.
    EXPECT_LE(box->y() + box->height(), 24);
    EXPECT_EQ(Child(tile, "FBottomRightPanel")->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(TileTest, LayoutGroupStartsHiddenAndPassingTheFilter) {
    QWidget list;
    TRPartControl plain(&list);
    TRPartLayoutGroup group(&list);
    list.show();
    EXPECT_TRUE(plain.isVisible());
    EXPECT_FALSE(plain.FilterStatus());
    EXPECT_FALSE(group.isVisible());
    EXPECT_TRUE(group.isHidden());
    EXPECT_TRUE(group.FilterStatus());
    // qobject_cast only succeeds if the group carries its own meta-object, so the group is
    // expected to declare one.
    EXPECT_TRUE(qobject_cast<TRPartLayoutGroup*>(static_cast<QObject*>(&group)) != nullptr);
}

// ---- title, hint and ellipsis --------------------------------------------------

TEST_F(TileTest, CaptionIsWhiteAndTheTopStripHintsTheWholeTitle) {
    TRPartControl tile;
    tile.show();
    const QString title = QStringLiteral("[高清] Film.2012.720p.MKV");
    tile.SetRCaption(title);
    EXPECT_EQ(tile.RCaption(), title);
    EXPECT_EQ(Caption(tile)->text(), title);
    EXPECT_EQ(Caption(tile)->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(Child(tile, "FTopPanel")->toolTip(), title);
    // Only the top strip carries the title as its hint, so a hint on the label would hide the
    // strip's.
    EXPECT_TRUE(Caption(tile)->toolTip().isEmpty());

    // Resting on the caption label (which has no hint of its own) shows the strip's.
    QLabel* label = Caption(tile);
    // The help event is sent straight to the label at local point (5,5); its global position comes
    // from mapToGlobal because the tooltip is placed in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), title);
    // Hidden again so that a visible tooltip does not carry over into later tests.
    QToolTip::hideText();
}

// Where a too wide title may be cut: words end at blanks and between ideographs
// (where a line may break); a single word wider than the label is cut inside.
enum class TCut { AtWordEnd, InsideWord };

struct TEllipsisCase {
    const char* Name;
    QString Title;
    TCut Cut;
};

void PrintTo(const TEllipsisCase& c, std::ostream* os) { *os << c.Name; }

// Only Han characters count as places where a line may break without a blank.
bool IsIdeograph(QChar c) { return c.script() == QChar::Script_Han; }

class TileEllipsis : public TileTest, public ::testing::WithParamInterface<TEllipsisCase> {};

TEST_P(TileEllipsis, LongTitleEndsInAnEllipsisAtAWordEnd) {
    const TEllipsisCase& c = GetParam();
    TRPartControl tile;
    tile.SetRCaption(c.Title);
    const QLabel* label = Caption(tile);
    const QFontMetrics metrics = label->fontMetrics();
    // 254 is the caption label's width: it starts at x 10 in the top panel and ends where the
    // right strip begins at 264.
    ASSERT_GT(metrics.horizontalAdvance(c.Title), 254) << "the title must be too wide";

    const QString shown = label->text();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    // chopped(3) removes the three dots, which leaves the part of the title that was kept.
    const QString kept = shown.chopped(3);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(c.Title.startsWith(kept));
    EXPECT_LE(metrics.horizontalAdvance(shown), 254);
    EXPECT_EQ(Child(tile, "FTopPanel")->toolTip(), c.Title);   // the hint stays whole
    if (c.Cut == TCut::AtWordEnd) {
        // Cut where a blank follows or between two ideographs (no blank kept before
        // the ellipsis), and the next word would not have fitted.
        ASSERT_LT(kept.size(), c.Title.size());
        // This is the title's first character that was not kept.
        const QChar after = c.Title.at(kept.size());
        EXPECT_TRUE(after.isSpace() || (IsIdeograph(kept.back()) && IsIdeograph(after)))
            << kept.toStdString();
        EXPECT_FALSE(kept.back().isSpace());
        // Finds where the next word would end: skip the blanks after the cut, then take one
        // ideograph, or a run of characters up to the next blank or ideograph; with that word plus
        // the dots the text must be wider than 254, which proves that the cut kept every word that
        // fitted.
        qsizetype next = kept.size();
        while (c.Title.at(next).isSpace()) ++next;
        if (IsIdeograph(c.Title.at(next))) {
            ++next;
        } else {
            while (next < c.Title.size() && !c.Title.at(next).isSpace() && !IsIdeograph(c.Title.at(next))) ++next;
        }
        EXPECT_GT(metrics.horizontalAdvance(c.Title.left(next) + QStringLiteral("...")), 254);
    } else {
        // No word end fits: one more character would not have fitted either.
        EXPECT_GT(metrics.horizontalAdvance(c.Title.left(kept.size() + 1) + QStringLiteral("...")), 254);
    }
}

// The last argument makes each case's Name the suffix of its generated test name, such as Words or
// OneLongWord.
INSTANTIATE_TEST_SUITE_P(
    Titles, TileEllipsis,
    ::testing::Values(
        TEllipsisCase{"Words",
                      QStringLiteral("The Complete Collection of the Old Radio Plays Remastered Edition "
                                     "Volume One Through Twelve.mp3"),
                      TCut::AtWordEnd},
        TEllipsisCase{"WordsWithCjk",
                      QStringLiteral("[美剧] 老友记 第一季 全集 中英双语字幕 高清版本 附带花絮 幕后 "
                                     "访谈 以及 导演 评论音轨 Friends S01.mkv"),
                      TCut::AtWordEnd},
        TEllipsisCase{"OneLongWord",
                      QStringLiteral("Some.Very.Long.Dotted.Release.Name.Without.Any.Blanks.2012.1080p."
                                     "BluRay.x264.DTS.mkv"),
                      TCut::InsideWord}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TileTest, IdeographsBreakBetweenCharacters) {
    TRPartControl tile;
    const QString title = QStringLiteral("这是一个非常非常长的中文资源标题没有任何空格一直写下去直到"
                                         "超出标签的宽度为止还要再长一些才行.rmvb");
    tile.SetRCaption(title);
    const QLabel* label = Caption(tile);
    ASSERT_GT(label->fontMetrics().horizontalAdvance(title), 254);
    const QString shown = label->text();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(title.startsWith(shown.chopped(3)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), 254);
    // Nearly the whole width is used: less than two ideographs are left free.
    EXPECT_GT(label->fontMetrics().horizontalAdvance(shown),
              254 - 2 * label->fontMetrics().horizontalAdvance(QChar(0x4E2D)));
}

TEST_F(TileTest, ShortTitleAndTitleThatFitsStayWhole) {
    TRPartControl tile;
    // An empty title, a short one and one with blanks that still fits are all shown unchanged.
    for (const QString& title : {QString(), QStringLiteral("song.flac"), QStringLiteral("a b c")}) {
        tile.SetRCaption(title);
        EXPECT_EQ(Caption(tile)->text(), title);
    }
}

TEST_F(TileTest, CaptionIsCutAgainWhenTheTileTakesALargerFont) {
    QWidget list;
    QFont large = list.font();
    large.setPointSize(large.pointSize() * 2);
    const QString title = QStringLiteral("one two three four five six seven eight nine ten eleven");
    auto tile = std::make_unique<TRPartControl>();
    tile->SetRCaption(title);
    const QString before = Caption(*tile)->text();
    list.setFont(large);
    // Getting a parent makes the tile take on the list's doubled font, and the caption must be cut
    // again: the shown text gets shorter, still fits 254 and the label grows to the new line
    // height.
    tile->setParent(&list);   // joins the list and its font
    const QString after = Caption(*tile)->text();
    EXPECT_LT(after.size(), before.size());
    EXPECT_LE(Caption(*tile)->fontMetrics().horizontalAdvance(after), 254);
    EXPECT_GE(Caption(*tile)->height(), Caption(*tile)->fontMetrics().height());
    tile.reset();
}

// ---- size and status ------------------------------------------------------------

struct TSizeCase {
    const char* Name;
    QString Text;
};

void PrintTo(const TSizeCase& c, std::ostream* os) { *os << c.Name; }

class TileSizeText : public TileTest, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(TileSizeText, StatusFollowsFivePixelsRightOfTheSize) {
    TRPartControl tile;
    // The status is set before the size, so the test shows that a later size text moves a status
    // that is already in place.
    tile.SetRStatus(QStringLiteral("获取失败"));
    tile.SetRSize(GetParam().Text);
    const QLabel* size = SizeLabel(tile);
    const QLabel* status = StatusLabel(tile);
    EXPECT_EQ(tile.RSize(), GetParam().Text);
    EXPECT_EQ(size->text(), GetParam().Text);
    EXPECT_EQ(size->pos(), QPoint(10, 5));
    // The width equals the text's advance, so for the Empty case it is 0 and the status sits at x
    // 15, that is 10 + 0 + 5.
    EXPECT_EQ(size->width(), size->fontMetrics().horizontalAdvance(GetParam().Text));   // auto-sized
    // For example, a size text 40 pixels wide puts the status at x 55.
    EXPECT_EQ(status->pos(), QPoint(10 + size->width() + 5, 5));
    EXPECT_EQ(status->text(), QStringLiteral("获取失败"));
    EXPECT_EQ(status->width(), status->fontMetrics().horizontalAdvance(QStringLiteral("获取失败")));
}

INSTANTIATE_TEST_SUITE_P(Texts, TileSizeText,
                         ::testing::Values(TSizeCase{"Empty", QString()},
                                           TSizeCase{"Megabytes", QStringLiteral("700.5 MB")},
                                           TSizeCase{"Gigabytes", QStringLiteral("1.4 GB")},
                                           TSizeCase{"NoBlank", QStringLiteral("4.37GB")}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TileTest, StatusMovesWithEachSizeTextAndALongRawTextPushesItPastTheEdge) {
    TRPartControl tile;
    tile.SetRSize(QStringLiteral("700 MB"));
    const int first = StatusLabel(tile)->x();
    tile.SetRSize(QStringLiteral("700.25 MB"));
    // A longer size text pushes the status right, and a shorter one pulls it back left.
    EXPECT_GT(StatusLabel(tile)->x(), first);
    tile.SetRSize(QStringLiteral("7 B"));
    EXPECT_LT(StatusLabel(tile)->x(), first);

    // A size cell whose text did not match the size pattern arrives raw.
    const QString raw = QStringLiteral("文件大小：未知 来源：用户上传 上传时间：2013-05-01 "
                                       "热度：12345 下载次数：678");
    tile.SetRSize(raw);
    EXPECT_EQ(SizeLabel(tile)->text(), raw);
    // The status position is not clamped: a raw text wide enough moves it past the tile's 284
    // pixel width.
    EXPECT_GT(StatusLabel(tile)->x(), 284);
}

TEST_F(TileTest, StatusTextAutoSizes) {
    TRPartControl tile;
    tile.SetRStatus(QStringLiteral("获取完成,正在启动迅雷..."));
    EXPECT_EQ(tile.RStatus(), QStringLiteral("获取完成,正在启动迅雷..."));
    const QLabel* status = StatusLabel(tile);
    // The status label resizes to its text on every set, just as the size label does.
    EXPECT_EQ(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
    tile.SetRStatus(QString());
    EXPECT_TRUE(status->text().isEmpty());
}

// ---- download button --------------------------------------------------------------

TEST_F(TileTest, DetachedDownloadButtonIgnoresClicksAndAnAttachedOneGetsSenderAndLink) {
    TRPartLayoutGroup tile;
    tile.show();
    QWidget* button = Child(tile, "FBottomRightPanel");
    std::vector<std::pair<QObject*, QString>> calls;

    // A click while no handler is attached must do nothing and must not fail.
    QTest::mouseClick(button, Qt::LeftButton);   // nothing attached yet
    tile.SetOnDownLoadClick([&](QObject* sender, const QString& link) { calls.emplace_back(sender, link); });
    tile.SetEMuleAddr(QStringLiteral("ed2k://|file|a.avi|700|0123456789ABCDEF0123456789ABCDEF|/"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    // The handler gets the tile itself as sender and, as the link, the same text that EMuleAddr
    // returns.
    EXPECT_EQ(calls[0].first, &tile);
    EXPECT_EQ(calls[0].second, tile.EMuleAddr());

    // Only the button area, only the left button, only a release inside it.
    QTest::mouseClick(Child(tile, "FBottomPanel"), Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseClick(Child(tile, "FTopPanel"), Qt::LeftButton);
    QTest::mouseClick(button, Qt::RightButton);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The release at x -30 in button coordinates falls outside the button, so a press followed by
    // a release outside it is not a click.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-30, 10));
    EXPECT_EQ(calls.size(), 1u);

    // Clearing the handler turns clicks off again.
    tile.SetOnDownLoadClick(nullptr);   // as while a fetch is pending
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls.size(), 1u);
}

// ---- properties -------------------------------------------------------------------

TEST_F(TileTest, StoredProperties) {
    TRPartControl tile;
    EXPECT_FALSE(tile.RChecked());
    tile.SetRChecked(true);
    EXPECT_TRUE(tile.RChecked());
    EXPECT_TRUE(Child<QCheckBox>(tile, "FCheckBox")->isChecked());
    tile.SetRChecked(false);
    EXPECT_FALSE(Child<QCheckBox>(tile, "FCheckBox")->isChecked());

    tile.SetRSearchUrl(QStringLiteral("/d/17.html"));
    EXPECT_EQ(tile.RSearchUrl(), QStringLiteral("/d/17.html"));
    tile.SetFilterStatus(true);
    EXPECT_TRUE(tile.FilterStatus());
    for (int i = 0; i < 50; ++i) {
        // Across 50 draws every index must stay within 0 to 4.
        const std::int32_t index = tile.RandomRGBIndex();
        EXPECT_GE(index, 0);
        EXPECT_LE(index, 4);
    }
}

TEST_F(TileTest, RecordIsSharedButNotKeptAlive) {
    TRPartControl tile;
    EXPECT_EQ(tile.RData(), nullptr);
    auto record = std::make_shared<TSearchObj>();
    record->Caption = u"song.flac";
    tile.SetRData(record);
    ASSERT_EQ(tile.RData(), record);
    tile.RData()->eMuleAddr = u"ed2k://|file|song.flac|1|H|/";   // the same record, not a copy
    EXPECT_EQ(record->eMuleAddr, u"ed2k://|file|song.flac|1|H|/");
    // Once the only outside shared_ptr is released, RData returns null, so the tile refers to the
    // record without owning it.
    record.reset();
    EXPECT_EQ(tile.RData(), nullptr);
}

// ---- background and arrow -----------------------------------------------------------

// Pixels of the skin where nothing else of the tile is drawn (left stripe, top bar,
// white area), skipping any the picture leaves transparent.
void ExpectBackground(const QImage& tileImage, const char* resource) {
    const QImage skin = CreateBGBitmap(resource).toImage().convertToFormat(QImage::Format_ARGB32);
    int compared = 0;
    for (const QPoint at : {QPoint(1, 1), QPoint(1, 40), QPoint(2, 60), QPoint(150, 2),
                            QPoint(200, 20), QPoint(150, 55), QPoint(240, 50)}) {
        // A skin may be shorter than the tile (the video one is 61 high), so rows it lacks are
        // skipped, and pixels that are not fully opaque are skipped as well.
        if (at.y() >= skin.height() || qAlpha(skin.pixel(at)) != 255) continue;
        ++compared;
        EXPECT_EQ(QColor(tileImage.pixel(at)), QColor(skin.pixel(at)))
            << resource << " at " << at.x() << "," << at.y();
    }
    // At least five of the seven points must be compared, so the check cannot pass with almost
    // nothing compared.
    EXPECT_GE(compared, 5) << resource;
}

struct TBackgroundCase {
    const char* Name;
    const char* Title;
    TRFileType Type;
    const char* Resource;
};

void PrintTo(const TBackgroundCase& c, std::ostream* os) { *os << c.Name; }

class TileBackground : public TileTest, public ::testing::WithParamInterface<TBackgroundCase> {};

TEST_P(TileBackground, ChosenByTheTitlesFileType) {
    const TBackgroundCase& c = GetParam();
    TRPartLayoutGroup tile;
    // The cases show the rules: the extension's case is ignored (MKV), .Ra counts as video, and a
    // title with no dot, or with a colon after the extension, gets the default type.
    tile.SetRExt(QString::fromUtf8(c.Title));
    EXPECT_EQ(tile.RExt(), QString::fromUtf8(c.Title));
    EXPECT_EQ(tile.RFileType(), c.Type);
    // grab() renders the tile into a pixmap without showing it.
    ExpectBackground(tile.grab().toImage().convertToFormat(QImage::Format_ARGB32), c.Resource);
}

INSTANTIATE_TEST_SUITE_P(Titles, TileBackground,
                         ::testing::Values(TBackgroundCase{"Mkv", "Film.2012.720p.MKV", RFTVideo, "1psd_02"},
                                           TBackgroundCase{"Flac", "song.flac", RFTMusic, "1psd_03"},
                                           TBackgroundCase{"Ra", "song.Ra", RFTVideo, "1psd_02"},
                                           TBackgroundCase{"Rar", "archive.rar", RFTDefault, "1psd_01"},
                                           TBackgroundCase{"NoDot", "合集 第1季", RFTDefault, "1psd_01"},
                                           TBackgroundCase{"ColonAfterDot", "a.avi:1", RFTDefault, "1psd_01"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TileTest, TheThreeBackgroundsDiffer) {
    // Otherwise the background test above could not tell them apart.
    const QImage a = CreateBGBitmap("1psd_01").toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage v = CreateBGBitmap("1psd_02").toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage m = CreateBGBitmap("1psd_03").toImage().convertToFormat(QImage::Format_ARGB32);
    // The three skins differ in size, and only the default one matches the tile's 284 by 65; the
    // arrow picture is 19 by 22.
    EXPECT_EQ(a.size(), QSize(284, 65));
    EXPECT_EQ(v.size(), QSize(284, 61));
    EXPECT_EQ(m.size(), QSize(285, 70));
    EXPECT_EQ(CreateBGBitmap("1psd_41").size(), QSize(19, 22));
    // Point (1,40) lies in the left stripe, and its colour differs between each pair of skins, so
    // a match identifies a single skin.
    EXPECT_NE(a.pixel(1, 40), v.pixel(1, 40));
    EXPECT_NE(a.pixel(1, 40), m.pixel(1, 40));
    EXPECT_NE(v.pixel(1, 40), m.pixel(1, 40));
}

TEST_F(TileTest, ClassifyingAgainNeverReturnsToTheDefault) {
    TRPartLayoutGroup tile;
    tile.SetRExt(QStringLiteral("clip.avi"));
    // Once the tile has a type, an extension of the default kind keeps the old type, while only
    // the shown text changes.
    tile.SetRExt(QStringLiteral("archive.rar"));
    EXPECT_EQ(tile.RFileType(), RFTVideo);
    EXPECT_EQ(tile.RExt(), QStringLiteral("archive.rar"));
    ExpectBackground(tile.grab().toImage().convertToFormat(QImage::Format_ARGB32), "1psd_02");
    // A music extension still moves the tile from video to music, and the background changes with
    // it.
    tile.SetRExt(QStringLiteral("song.ape"));
    EXPECT_EQ(tile.RFileType(), RFTMusic);
    ExpectBackground(tile.grab().toImage().convertToFormat(QImage::Format_ARGB32), "1psd_03");
}

TEST_F(TileTest, DownloadArrowIsPaintedAt262By24) {
    TRPartLayoutGroup tile;
    const QImage shown = tile.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage arrow = CreateBGBitmap("1psd_41").toImage().convertToFormat(QImage::Format_ARGB32);
    int compared = 0;
    for (int y = 0; y < arrow.height(); ++y) {
        for (int x = 0; x < arrow.width(); ++x) {
            if (qAlpha(arrow.pixel(x, y)) != 255) continue;
            ++compared;
            // The arrow's top left corner is at (262,24): two pixels left of the right strip's
            // 264, at the top of the bottom panel; only fully opaque arrow pixels are compared.
            EXPECT_EQ(QColor(shown.pixel(262 + x, 24 + y)), QColor(arrow.pixel(x, y))) << x << "," << y;
        }
    }
    // More than ten opaque pixels must be compared, so an empty arrow picture cannot pass.
    EXPECT_GT(compared, 10);
}

} // namespace
