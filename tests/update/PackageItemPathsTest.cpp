/*
 * Checks the package item path helpers against a table: each item is split, made relative to a
 * split base, joined with slashes and judged by StaysInsideStaging; then rooted paths are told
 * apart.
 */
#include "update/PackageItemPaths.h"

#include <gtest/gtest.h>

namespace {
struct TRelativeCase {
    std::u16string Item;
    std::u16string Base;   // "" for an empty base
    std::string Expected;  // joined with "/"
    bool Inside;
};

class RelativeToBaseTest : public ::testing::TestWithParam<TRelativeCase> {};
}  // namespace

// Take the item a/x with the base a/b: the shared a is dropped and the unshared b becomes .., so
// the join is ../x and the path is refused.
TEST_P(RelativeToBaseTest, DropsSharedFoldersAndClimbsForTheOthers) {
    const TRelativeCase& c = GetParam();
    const TPathParts relative = RelativeToBase(SplitItemPath(c.Item), SplitItemPath(c.Base));
    EXPECT_EQ(JoinPathParts(relative), c.Expected);
    EXPECT_EQ(StaysInsideStaging(relative), c.Inside);
}

// The rows expect a refusal for any climb, any line break and an empty path, while backslashes,
// dots and repeated separators are folded away.
INSTANTIATE_TEST_SUITE_P(
    Items, RelativeToBaseTest,
    ::testing::Values(
        TRelativeCase{u"tallowfen", u"", "tallowfen", true},
        TRelativeCase{u"skins/主题.png", u"", "skins/主题.png", true},
        TRelativeCase{u"app/tallowfen", u"app", "tallowfen", true},
        TRelativeCase{u"app/skins/a.png", u"app", "skins/a.png", true},
        TRelativeCase{u"APP/lib/x.so", u"app", "lib/x.so", true},             // folders fold ASCII case
        TRelativeCase{u"a/b/c/x", u"a/b", "c/x", true},
        TRelativeCase{u"a/x", u"a/b", "../x", false},                         // outside the base climbs
        TRelativeCase{u"readme.txt", u"app", "../readme.txt", false},
        TRelativeCase{u"app", u"app", "../app", false},                       // a file is never a shared folder
        TRelativeCase{u"../x", u"", "../x", false},
        TRelativeCase{u"sub/../../x", u"", "sub/../../x", false},
        TRelativeCase{u"sub\\win.txt", u"", "sub/win.txt", true},             // made on Windows
        TRelativeCase{u"./a//b", u"", "a/b", true},
        TRelativeCase{u"line\nbreak", u"", "line\nbreak", false},             // would split the list
        TRelativeCase{u"", u"", "", false}));

// A leading slash or backslash marks a rooted path, and the empty path is not rooted.
TEST(PackageItemPathsTest, RootedPathsAreTold) {
    EXPECT_TRUE(IsRootedItemPath(u"/etc/passwd"));
    EXPECT_TRUE(IsRootedItemPath(u"\\x"));
    EXPECT_FALSE(IsRootedItemPath(u"etc/passwd"));
    EXPECT_FALSE(IsRootedItemPath(u""));
}
