// The lexer and parser core: what tags a page makes, their owners, texts, attributes and
// positions, the comment markers, and the parser's life across parses.
#include "HtmlTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct TShapeCase {
    const char16_t* Html;
    TclHtmlParseMethod Method;
    bool ClosingTags;
    const char* Expected;
};

void PrintTo(const TShapeCase& c, std::ostream* os) { *os << U8(c.Html); }

class ParserShape : public testing::TestWithParam<TShapeCase> {};

TEST_P(ParserShape, MakesTheseTags) {
    const TShapeCase& c = GetParam();
    EXPECT_EQ(DescribeAfterParse(c.Html, c.Method, c.ClosingTags), c.Expected);
}

// Elements that never stay open, and the rest, which stay open until a matching closing tag.
INSTANTIATE_TEST_SUITE_P(OpenElements, ParserShape, testing::Values(
    TShapeCase{u"<div><br><b>", pmAll, false, "<div> <br>^0 <b>^0"},
    TShapeCase{u"<div><img src=x><b>", pmAll, false, "<div> <img src=x>^0 <b>^0"},
    TShapeCase{u"<div><input name=q><b>", pmAll, false, "<div> <input name=q>^0 <b>^0"},
    TShapeCase{u"<div><link rel=s><b>", pmAll, false, "<div> <link rel=s>^0 <b>^0"},
    TShapeCase{u"<div><frame src=f><b>", pmAll, false, "<div> <frame src=f>^0 <b>^0"},
    TShapeCase{u"<div><IFRAME src=f><b>", pmAll, false, "<div> <IFRAME src=f>^0 <b>^0"},
    TShapeCase{u"<div><select name=s><b>", pmAll, false, "<div> <select name=s>^0 <b>^0"},
    TShapeCase{u"<div><textarea name=t><b>", pmAll, false, "<div> <textarea name=t>^0 <b>^0"},
    TShapeCase{u"<div><!DOCTYPE html><b>", pmAll, false, "<div> <!DOCTYPE>^0 <b>^0"},
    TShapeCase{u"<div><meta name=a><b>", pmAll, false, "<div> <meta name=a>^0 <b>^1"},
    TShapeCase{u"<div><meta name=a></meta><b>", pmAll, false, "<div> <meta name=a>^0 <b>^0"},
    TShapeCase{u"<td/><b>", pmAll, false, "<td> <b>"},
    TShapeCase{u"<td><p></td><b>", pmAll, false, "<td> <p>^0 <b>^1"},
    TShapeCase{u"<td></TD><b>", pmAll, false, "<td> <b>"},
    TShapeCase{u"<td></td ><b>", pmAll, false, "<td> <b>^0"},
    TShapeCase{u"<p></td></p><b>", pmAll, false, "<p> <b>"},
    TShapeCase{u"<a href=x/>t<b>", pmTagsOnly, false, "<a href=x> <b>"},
    // A "<" in a script swallows its end tag: the script stays open.
    TShapeCase{u"<script>if (a<b) x=1;</script><i>", pmTagsOnly, false, "<script> <i>^0"}));

INSTANTIATE_TEST_SUITE_P(Lexing, ParserShape, testing::Values(
    TShapeCase{u"<!-- a <b> --><i>", pmAll, false, "<!--> <i>"},
    TShapeCase{u"<!----><b>--><i>", pmAll, false, "<!--> <i>"},
    TShapeCase{u"<!-- x ---><b>--><i>", pmAll, false, "<!--> <i>"},
    TShapeCase{u"<!-->x<i>", pmAll, false, "<!--> \"x\" <i>"},
    // "<<" starts the opener over, so no comment begins; "-->" closes nothing.
    TShapeCase{u"<<!-- c --><i>", pmAll, false, "<!-- c --> <i>^0"},
    TShapeCase{u"a > b<i>", pmAll, false, "\"a  b\" <i>"},
    TShapeCase{u"<a<b>", pmAll, false, "<ab>"},
    TShapeCase{u"<><b>", pmAll, false, "<b>"},
    TShapeCase{u"< td><b>", pmAll, false, "< td> <b>^0"},
    TShapeCase{u"<a b=\">\"><i>", pmAll, false, "<a> \"\"\"^0 <i>^0"},
    TShapeCase{u"<b>1/2<i>", pmAll, false, "<b> \"1/2\"^0 <i>^0"},
    TShapeCase{u"<b>tail", pmAll, false, "<b>"},
    TShapeCase{u"<b>x<a href=", pmAll, false, "<b> \"x\"^0"},
    TShapeCase{u"", pmAll, false, ""}));

INSTANTIATE_TEST_SUITE_P(Attributes, ParserShape, testing::Values(
    TShapeCase{u"<td nowrap>", pmAll, false, "<td nowrap>"},
    TShapeCase{u"<td class=\"\">", pmAll, false, "<td class>"},
    TShapeCase{u"<td a=>", pmAll, false, "<td>"},
    TShapeCase{u"<a href=\"x\"title=\"y\">", pmAll, false, "<a href=x title=y>"},
    TShapeCase{u"<a href = \"x\">", pmAll, false, "<a href=x>"},
    TShapeCase{u"<a title='x \"y\"'>", pmAll, false, "<a title=x \"y\">"},
    TShapeCase{u"<a b=c\"d e\"f>", pmAll, false, "<a b=cd e f>"},
    TShapeCase{u"<a b=\"x\"=y>", pmAll, false, "<a b=x= y>"},
    TShapeCase{u"<a b=\"x\"\"y\">", pmAll, false, "<a>"},
    TShapeCase{u"<a b=c d>", pmAll, false, "<a b=c d>"},
    TShapeCase{u"<a b c>", pmAll, false, "<a b c>"},
    TShapeCase{u"<a nowrap \"x\" c=d>", pmAll, false, "<a c=d>"},
    TShapeCase{u"<A HREF=X>", pmAll, false, "<A HREF=X>"},
    TShapeCase{u"<input value=\"a=b\">", pmAll, false, "<input value=a=b>"},
    TShapeCase{u"<a href=u/v/>", pmAll, false, "<a href=u/v>"}));

INSTANTIATE_TEST_SUITE_P(TextMethods, ParserShape, testing::Values(
    TShapeCase{u"<p>Caption</p>", pmAll, false, "<p> \"Caption\"^0"},
    TShapeCase{u"<p>Caption</p>", pmTextOnly, false, "\"Caption\""},
    TShapeCase{u"1/2 <b>x</b>", pmTagsOnly, false, "<b>"},
    TShapeCase{u"1/2 <a href=u>Go</a> x<b>", pmTagsOnly, false, "<a href=u> \"Go\"^0 <b>"}));

INSTANTIATE_TEST_SUITE_P(ClosingMarkers, ParserShape, testing::Values(
    TShapeCase{u"<div><p></p></div>", pmTagsOnly, true, "<div> <p>^0 </p>^0 </div>"},
    TShapeCase{u"<p></x><b>", pmTagsOnly, true, "<p> </x> <b>^0"},
    TShapeCase{u"<p><!-- c --><b>", pmTagsOnly, true, "<p> <!-->^0 </!--> <b>^0"},
    TShapeCase{u"<p>x</p>", pmTextOnly, true, "\"x\" </p>"},
    TShapeCase{u"<b>a--><i>", pmTagsOnly, true, "<b> </> <i>^0"}));

TEST(Parser, StartsWithDefaults) {
    TclHtmlParser parser;
    EXPECT_EQ(parser.ParseMethod(), pmTagsOnly);
    EXPECT_FALSE(parser.IncludeClosingTags());
    EXPECT_EQ(parser.Tags().Count(), 0);
}

TEST(Parser, CommentTagReadsAsItsOpener) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.SetIncludeClosingTags(true);
    parser.Parse(u"x<!--c-->");
    ASSERT_EQ(parser.Tags().Count(), 3);
    const TclHtmlTag* text = parser.Tags()[0];
    const TclHtmlTag* comment = parser.Tags()[1];
    const TclHtmlTag* end = parser.Tags()[2];
    EXPECT_EQ(text->InnerTextPos(), 1);
    EXPECT_EQ(comment->TagSource(), u"!--");
    EXPECT_EQ(comment->InnerTextPos(), 6);  // just after "<!--"
    EXPECT_TRUE(end->IsClosingTag());
    EXPECT_EQ(end->TagSource(), u"");
    EXPECT_EQ(end->InnerTextPos(), 7);  // the first "-" of "-->"
}

TEST(Parser, PositionsCountUtf16UnitsFromOne) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.SetIncludeClosingTags(true);
    // "<p class="c">Ab</p>": the "c" of the value is at 11, ">" at 13, "</p>" starts at 16.
    parser.Parse(u"<p class=\"c\">Ab</p><i nowrap x=\"\">\U0001F600<b>");
    const TclHtmlTagList& tags = parser.Tags();
    ASSERT_EQ(Describe(parser), "<p class=c> \"Ab\"^0 </p> <i nowrap x> \"\U0001F600\"^3 <b>^3");
    EXPECT_EQ(tags[0]->InnerTextPos(), 14);
    EXPECT_EQ(tags[0]->Attributes(0)->InnerTextPos(), 11);
    EXPECT_EQ(tags[1]->InnerTextPos(), 14);
    EXPECT_EQ(tags[2]->InnerTextPos(), 16);
    EXPECT_EQ(tags[3]->InnerTextPos(), 35);
    EXPECT_EQ(tags[3]->Attributes(0)->InnerTextPos(), 0);  // no value
    EXPECT_EQ(tags[3]->Attributes(1)->InnerTextPos(), 0);  // empty quoted value
    EXPECT_EQ(tags[4]->InnerTextPos(), 35);
    EXPECT_EQ(tags[5]->InnerTextPos(), 40);  // the emoji is two code units
}

TEST(Parser, TextRunPositionCountsBackFromTheNextTag) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(u"a>b<i>");
    ASSERT_EQ(Describe(parser), "\"ab\" <i>");
    // The dropped ">" shifts the run's position: "<" at 4 minus the length 2.
    EXPECT_EQ(parser.Tags()[0]->InnerTextPos(), 2);
}

TEST(Parser, TagSourceDropsLineBreaksButValuesKeepThem) {
    TclHtmlParser parser;
    parser.Parse(u"<a\r\n\thref=\"x\ny\"\r\n title=t>");
    ASSERT_EQ(parser.Tags().Count(), 1);
    const TclHtmlTag* tag = parser.Tags()[0];
    EXPECT_EQ(tag->Name(), u"a");
    EXPECT_EQ(tag->TagSource(), u"ahref=\"xy\" title=t");
    EXPECT_EQ(tag->AttributeValue(u"HREF"), u"x\ny");
    EXPECT_EQ(tag->AttributeValue(u"title"), u"t");
    EXPECT_EQ(tag->AttributeValue(u"missing"), u"");
    EXPECT_EQ(tag->AttributeByName(u"missing"), nullptr);
}

TEST(Parser, DroppedCharactersAreNotPartOfTheTag) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(u"<a href=x/><td/><b<r>");
    ASSERT_EQ(parser.Tags().Count(), 3);
    EXPECT_EQ(parser.Tags()[0]->TagSource(), u"a href=x");
    EXPECT_EQ(parser.Tags()[0]->AttributeValue(u"href"), u"x");
    EXPECT_EQ(parser.Tags()[1]->TagSource(), u"td");
    EXPECT_EQ(parser.Tags()[2]->TagSource(), u"br");
}

TEST(Parser, TextOfATag) {
    struct TCase {
        const char16_t* Html;
        int Index;
        const char16_t* Text;
    };
    const TCase cases[] = {
        {u"<p>Caption</p>", 0, u"Caption"},
        {u"<p> Caption </p>", 0, u" Caption "},
        {u"<p><b>Caption</b></p>", 0, u"p"},
        {u"<br>Caption<i>", 0, u"br"},
        {u"<p>Caption<i>", 1, u"Caption"},
        {u"<p class=x>", 0, u"p class=x"},
    };
    for (const TCase& c : cases) {
        TclHtmlParser parser;
        parser.SetParseMethod(pmAll);
        parser.Parse(c.Html);
        ASSERT_GT(parser.Tags().Count(), c.Index) << U8(c.Html);
        EXPECT_EQ(parser.Tags()[c.Index]->Text(), c.Text) << U8(c.Html);
    }
}

TEST(Parser, EmptyInputLeavesEverythingEmpty) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(u"<title>T</title><meta name=author content=A><table><tr><td>x");
    ASSERT_EQ(parser.Title(), u"T");
    parser.Parse(u"");
    EXPECT_EQ(parser.Tags().Count(), 0);
    EXPECT_EQ(parser.Tables().Count(), 0);
    EXPECT_EQ(parser.MetaTags().Count(), 0);
    EXPECT_EQ(parser.Title(), u"");
    EXPECT_EQ(parser.Author(), u"");
    EXPECT_EQ(parser.HTML(), u"");
}

TEST(Parser, ParsingAgainLeavesNoResidue) {
    const std::u16string first =
        u"<html><title>One</title><meta name=keywords content=k><form name=f><input name=q>"
        u"<table><tr><td><a href=u>Go<img src=i></a><iframe src=s>";
    const std::u16string second = u"<p>Two</p><a href=v>x</a><table><tr><td>y</td></tr></table>";
    for (const TclHtmlParseMethod method : {pmAll, pmTagsOnly, pmTextOnly}) {
        TclHtmlParser reused;
        reused.SetParseMethod(method);
        reused.SetIncludeClosingTags(true);
        reused.Parse(first);
        reused.Parse(second);
        TclHtmlParser fresh;
        fresh.SetParseMethod(method);
        fresh.SetIncludeClosingTags(true);
        fresh.Parse(second);
        EXPECT_EQ(Describe(reused), Describe(fresh));
        EXPECT_EQ(reused.Tables().Count(), fresh.Tables().Count());
        EXPECT_EQ(reused.Links().Count(), fresh.Links().Count());
        EXPECT_EQ(reused.Forms().Count(), 0);
        EXPECT_EQ(reused.Images().Count(), 0);
        EXPECT_EQ(reused.Frames().Count(), 0);
        EXPECT_EQ(reused.MetaTags().Count(), 0);
        EXPECT_EQ(reused.Title(), u"");
        EXPECT_EQ(reused.Keywords(), u"");
        EXPECT_EQ(reused.HTML(), second);
    }
}

TEST(Parser, ClearEmptiesResultsButKeepsTheText) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(u"<title>T</title><a href=u>x</a>");
    parser.Clear();
    EXPECT_EQ(parser.Tags().Count(), 0);
    EXPECT_EQ(parser.Links().Count(), 0);
    EXPECT_EQ(parser.Title(), u"");
    EXPECT_EQ(parser.HTML(), u"<title>T</title><a href=u>x</a>");
}

TEST(Parser, ParsesLinesJoinedWithCrLf) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(std::vector<std::u16string>{u"<p>a", u"</p><b>"});
    EXPECT_EQ(parser.HTML(), u"<p>a\r\n</p><b>\r\n");
    EXPECT_EQ(Describe(parser), "<p> \"a\r\n\"^0 <b>");
}

TEST(Parser, ListIndexOutsideTheListIsAnError) {
    TclHtmlParser parser;
    parser.Parse(u"<a href=u>");
    try {
        parser.Tags().Items(5);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    try {
        parser.Tags()[0]->Attributes(-1);
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
    EXPECT_THROW(parser.Tables().Items(0), EListError);
}

TEST(Parser, TagListLookups) {
    TclHtmlParser parser;
    parser.Parse(u"<td id=1><TD id=2><Form name=F><form NAME=g>");
    const TclHtmlTagList& tags = parser.Tags();
    EXPECT_EQ(tags.TagByName(u"td", nullptr), tags[0]);
    EXPECT_EQ(tags.TagByName(u"td", tags[1]), tags[1]);  // StartFrom itself counts
    EXPECT_EQ(tags.TagByName(u"td", tags[2]), nullptr);
    EXPECT_EQ(tags.TagByName(u"table", nullptr), nullptr);
    EXPECT_EQ(tags.TagByAttributeName(u"FORM", u"name", u"G", nullptr), tags[3]);
    EXPECT_EQ(tags.TagByAttributeName(u"form", u"name", u"f", tags[3]), nullptr);
    EXPECT_EQ(tags.IndexOf(tags[2]), 2);
    EXPECT_EQ(tags.IndexOf(nullptr), -1);
    std::vector<std::u16string> sources{u"stale"};
    tags.AssignList(sources);
    EXPECT_EQ(sources, (std::vector<std::u16string>{u"td id=1", u"TD id=2", u"Form name=F", u"form NAME=g"}));
    EXPECT_EQ(tags.First(), tags[0]);
    EXPECT_EQ(tags.Last(), tags[3]);
}

TEST(Parser, NextTagChainFollowsTags) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(u"<p>a<b>c</b></p>");
    const TclHtmlTagList& tags = parser.Tags();
    for (int k = 0; k + 1 < tags.Count(); ++k)
        EXPECT_EQ(tags[k]->NextTag(), tags[k + 1]);
    EXPECT_EQ(tags.Last()->NextTag(), nullptr);
    EXPECT_EQ(tags[0]->Parser(), &parser);
}

TEST(LexemChecker, RecognisesMarkersKeyByKey) {
    struct TCase {
        const char16_t* Keys;
        const char* Results;  // N none, E enter, L leave
    };
    const TCase cases[] = {
        {u"<!--", "NNNE"},       {u"<!-->", "NNNEL"},     {u"<<!--", "NNNNN"},
        {u"<!---->", "NNNENNN"}, {u"-->", "NNL"},         {u"--->", "NNNN"},
        {u"-->>", "NNLN"},       {u"a<!--x-->", "NNNNENNNL"},
    };
    for (const TCase& c : cases) {
        TclTagLexemChecker checker;
        checker.AddLexem(u"<!--", u"-->");
        std::string results;
        for (const char16_t* key = c.Keys; *key != 0; ++key) {
            const TclCheckLexemResult r = checker.CheckLexems(*key);
            results += r == clNone ? 'N' : r == clEnterTag ? 'E' : 'L';
            EXPECT_EQ(checker.CheckedLexem(), r == clNone ? -1 : 0);
        }
        EXPECT_EQ(results, c.Results) << U8(c.Keys);
    }
}

TEST(LexemChecker, ReportsWhichPairMatched) {
    TclTagLexemChecker checker;
    checker.AddLexem(u"<!--", u"-->");
    checker.AddLexem(u"<?", u"?>");
    EXPECT_EQ(checker.CheckLexems(u'<'), clNone);
    EXPECT_EQ(checker.CheckLexems(u'?'), clEnterTag);
    EXPECT_EQ(checker.CheckedLexem(), 1);
    EXPECT_EQ(checker.CheckLexems(u'>'), clLeaveTag);
    EXPECT_EQ(checker.CheckedLexem(), 1);
    EXPECT_EQ(checker.Lexems(), (std::vector<std::u16string>{u"<!--", u"<?"}));
    EXPECT_EQ(checker.EndLexems(), (std::vector<std::u16string>{u"-->", u"?>"}));
}

// A parser that also treats script bodies as skipped markup, to show that the markers
// are the overridable InitLexems's and that keys are folded to lower case.
class TScriptSkippingParser : public TclHtmlParser {
protected:
    void InitLexems(TclTagLexemChecker& AChecker) override {
        TclHtmlParser::InitLexems(AChecker);
        AChecker.AddLexem(u"<script", u"</script>");
    }
};

TEST(Parser, MarkersComeFromInitLexems) {
    TScriptSkippingParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(u"<SCRIPT>if (a<b) x='<p>'</Script>after<i>");
    EXPECT_EQ(Describe(parser), "<SCRIPT> \"after\" <i>");
    EXPECT_EQ(parser.Tags()[0]->InnerTextPos(), 8);
}

TEST(Parser, EventOrderOfOneStartTag) {
    TclHtmlParser parser;
    std::vector<std::string> events;
    const auto name = [](const TclHtmlTag* tag) { return U8(tag->Name()); };
    parser.OnParseAttribute = [&](TclHtmlParser* sender, TclHtmlTag* tag, TclHtmlAttribute* attribute) {
        // The tag already sits in its cell, its link and its typed list.
        const TclHtmlTableCell* cell = sender->Tables()[0]->Rows()[0]->Cells()[0];
        events.push_back("attribute " + name(tag) + " " + U8(attribute->Name()) +
                         (cell->Tags().IndexOf(tag) >= 0 ? " in-cell" : "") +
                         (sender->Links().IndexOf(tag) >= 0 ? " in-links" : "") +
                         (sender->Links().Count() > 1 && sender->Links()[0]->Tags().IndexOf(tag) >= 0
                              ? " in-link"
                              : ""));
    };
    parser.OnParseTag = [&](TclHtmlParser*, TclHtmlTag* tag) { events.push_back("tag " + name(tag)); };
    parser.OnParseFormControl = [&](TclHtmlParser*, TclHtmlForm* form, TclHtmlTag* control) {
        events.push_back("control " + name(form) + " " + name(control));
    };
    parser.OnParseLink = [&](TclHtmlParser*, TclHtmlLink* link) { events.push_back("link " + name(link)); };
    parser.OnParseForm = [&](TclHtmlParser*, TclHtmlForm*) { events.push_back("form"); };
    parser.OnParseTable = [&](TclHtmlParser*, TclHtmlTable*) { events.push_back("table"); };
    parser.OnParseTableRow = [&](TclHtmlParser*, TclHtmlTable*, TclHtmlTableRow*) { events.push_back("row"); };
    parser.OnParseTableCell = [&](TclHtmlParser*, TclHtmlTable*, TclHtmlTableRow*, TclHtmlTableCell*) {
        events.push_back("cell");
    };
    parser.OnParseTableCellTag = [&](TclHtmlParser*, TclHtmlTable*, TclHtmlTableRow*, TclHtmlTableCell*,
                                     TclHtmlTag* tag) { events.push_back("cell-tag " + name(tag)); };
    parser.Parse(u"<table><tr><td><form><a id=1><a id=2><input n=q>");
    const std::vector<std::string> expected{
        "tag table", "table", "tag tr", "row", "tag td", "cell",
        "tag form", "form", "cell-tag form",
        "attribute a id in-cell in-links", "tag a", "link a", "cell-tag a",
        "attribute a id in-cell in-links in-link", "tag a", "link a", "cell-tag a",
        "attribute input n in-cell", "tag input", "control form input", "cell-tag input"};
    EXPECT_EQ(events, expected);
}

class TParagraphClosingParser : public TclHtmlParser {
protected:
    void InitNonClosingTags(std::vector<std::u16string>& AList) override {
        TclHtmlParser::InitNonClosingTags(AList);
        AList.emplace_back(u"p");
    }
};

TEST(Parser, NonClosingNamesComeFromInitNonClosingTags) {
    TParagraphClosingParser parser;
    parser.Parse(u"<div><P><b><br><i>");
    EXPECT_EQ(Describe(parser), "<div> <P>^0 <b>^0 <br>^2 <i>^2");
}

class TCountingParser : public TclHtmlParser {
public:
    int Tags = 0;

protected:
    void DoParseTag(TclHtmlTag* ATag) override {
        ++Tags;
        TclHtmlParser::DoParseTag(ATag);
    }
};

TEST(Parser, EventsGoThroughOverridableOperations) {
    TCountingParser parser;
    int handled = 0;
    parser.OnParseTag = [&](TclHtmlParser*, TclHtmlTag*) { ++handled; };
    parser.Parse(u"<p><b><i>");
    EXPECT_EQ(parser.Tags, 3);
    EXPECT_EQ(handled, 3);
}

TEST(Parser, RefusesToRestartFromItsOwnHandler) {
    TclHtmlParser parser;
    parser.OnParseTag = [](TclHtmlParser* sender, TclHtmlTag*) { sender->Parse(u"<b>"); };
    EXPECT_THROW(parser.Parse(u"<p>"), Exception);
    parser.OnParseTag = [](TclHtmlParser* sender, TclHtmlTag*) { sender->Clear(); };
    EXPECT_THROW(parser.Parse(u"<p>"), Exception);
    parser.OnParseTag = nullptr;
    parser.Parse(u"<p><i>");
    EXPECT_EQ(Describe(parser), "<p> <i>^0");
}

TEST(Parser, ParsesItsOwnTextAgain) {
    TclHtmlParser parser;
    parser.Parse(std::u16string(u"<p a=1><b>"));
    parser.Parse(parser.HTML());
    EXPECT_EQ(parser.HTML(), u"<p a=1><b>");
    ASSERT_EQ(parser.Tags().Count(), 2);
    EXPECT_EQ(parser.Tags()[0]->AttributeValue(u"a"), u"1");
    EXPECT_EQ(parser.Tags()[1]->Owner(), parser.Tags()[0]);
}

TEST(Parser, NamesFoldOnlyAsciiLetters) {
    TclHtmlParser parser;
    // A full-width "ｔｄ" is not a cell, and "!doctype" in any case takes no attributes.
    parser.Parse(u"<table><tr><\uFF54\uFF44 a=1><TD b=2><!doctype x>");
    ASSERT_EQ(parser.Tables().Count(), 1);
    ASSERT_EQ(parser.Tables()[0]->Rows()[0]->Cells().Count(), 1);
    EXPECT_EQ(parser.Tables()[0]->Rows()[0]->Cells()[0]->Name(), u"TD");
    EXPECT_EQ(parser.Tags().Last()->AttributeCount(), 0);
}

}  // namespace

namespace {

// The run-wise scan must make exactly what the rules make character by character: on the
// saved result pages, the fuzzer's seeds and a few pages of trouble.
TEST(Parser, FastScanAgreesWithTheRulesOneByOne) {
    std::vector<std::u16string> pages = {
        u"<a href=u/v/ x=/>t</a/><td/ ><p//><b/>x</ b><!---->y--><i a='1' b=\"2\"c=3 d e=>",
        u"<<//a></<b><a </b> x</td/></<>/><</a><!-- <!-- --><form/><input/x>",
        u"\r\n<P\r\nclass=\"a\tb\"\r\n/>\t<TD\n>x",
        u"<p a=\"x\"/><p a=\"\"b c='' d=e\"f\" g=h=i j=\"k\"'l' m=n'o p' q=\"r\"=s t=\"u>"
        u"<p v =w x= y z=\"\" ><p a=\"1\"\tb='2'\r\nc=3 d=4/><p e='5'f g=\"6\"",
    };
    for (const char* folder : {TALLOWFEN_HTML_CORPUS, TALLOWFEN_BENCH_PAGES}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            pages.push_back(Utf8ToUtf16(std::string(std::istreambuf_iterator<char>(in), {})));
        }
    }
    for (const std::u16string& page : pages) {
        for (const TclHtmlParseMethod method : {pmAll, pmTagsOnly, pmTextOnly}) {
            for (const bool closingTags : {false, true}) {
                TclHtmlParser fast;
                TReferenceParser reference;
                for (TclHtmlParser* parser : {&fast, static_cast<TclHtmlParser*>(&reference)}) {
                    parser->SetParseMethod(method);
                    parser->SetIncludeClosingTags(closingTags);
                    parser->Parse(page);
                }
                ASSERT_EQ(Picture(fast), Picture(reference)) << U8(page.substr(0, 80));
            }
        }
    }
}

// Markers of one key match at once, even from a checker at rest: the scan must not take
// such a key as one that only moves the counters.
template <bool CharByChar>
class TOneKeyMarkersParser : public TclHtmlParser {
public:
    TOneKeyMarkersParser() { FCharByChar = CharByChar; }

protected:
    void InitLexems(TclTagLexemChecker& AChecker) override {
        TclHtmlParser::InitLexems(AChecker);
        AChecker.AddLexem(u"<", u"#");
        AChecker.AddLexem(u"q", u"z");
    }
};

TEST(Parser, OneKeyMarkersAgreeWithTheRulesOneByOne) {
    for (const std::u16string page : {u"<p a=1>x</p>#<b>Q<i>z</i><!-- c -->d<a href=q>r</a>",
                                      u"a<b c=d>Qe<f>Z<g>#<h>-<!x>q<</j>"}) {
        TOneKeyMarkersParser<false> fast;
        TOneKeyMarkersParser<true> reference;
        for (TclHtmlParser* parser : {static_cast<TclHtmlParser*>(&fast), static_cast<TclHtmlParser*>(&reference)}) {
            parser->SetParseMethod(pmAll);
            parser->SetIncludeClosingTags(true);
            parser->Parse(page);
        }
        EXPECT_GT(fast.Tags().Count(), 0);
        ASSERT_EQ(Picture(fast), Picture(reference)) << U8(page);
    }
}

}  // namespace
