// The typed collections: tables with rows and cells, links, forms, images, frames, meta
// tags, and the attribute getters of the element classes.
#include "HtmlTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tags runs 0 table, 1 tr, 2 td, 3 "A", 4 " B ", 5 td, 6 "C". The stray " B " sits between the
// cells and is held by the row at 1, yet it joins the earlier cell; the number after ^ lines up
// with the enclosing element's Tags index.
TEST(Tables, TextBetweenCellsJoinsTheEarlierCell) {
    TclHtmlParser parser;
    // pmAll is needed for text tags; with the default setting only link text is gathered.
    parser.SetParseMethod(pmAll);
    parser.Parse(u"<table><tr><td>A</td> B <td>C</td></tr></table>");
    ASSERT_EQ(parser.Tables().Count(), 1);
    const TclHtmlTable* table = parser.Tables()[0];
    ASSERT_EQ(table->Rows().Count(), 1);
    const TclHtmlTableRow* row = table->Rows()[0];
    ASSERT_EQ(row->Cells().Count(), 2);
    EXPECT_EQ(Describe(parser, row->Cells()[0]->Tags()), "\"A\"^2 \" B \"^1");
    EXPECT_EQ(Describe(parser, row->Cells()[1]->Tags()), "\"C\"^5");
    // The workers read a cell's source from its InnerTextPos on.
    EXPECT_EQ(parser.HTML().substr(row->Cells()[1]->InnerTextPos() - 1, 1), u"C");
}

// A td outside any table, a td placed directly in a table with no tr, and a tr outside any table
// each attach nothing and raise no cell events. A th inside a row counts as a cell.
TEST(Tables, StructureThatDoesNotFitStaysUnattached) {
    struct TCase {
        const char16_t* Html;
        int Tables;
        int Rows;    // of the first table
        int Cells;   // of its first row
        int CellEvents;
        int CellTagEvents;
    };
    const TCase cases[] = {
        {u"<td>x</td>", 0, 0, 0, 0, 0},
        {u"<table><td>x</td></table>", 1, 0, 0, 0, 0},
        {u"<tr><td>x", 0, 0, 0, 0, 0},
        {u"<table><tr><th>h</th></tr></table>", 1, 1, 1, 1, 1},
    };
    for (const TCase& c : cases) {
        TclHtmlParser parser;
        parser.SetParseMethod(pmAll);
        int cellEvents = 0, cellTagEvents = 0;
        parser.OnParseTableCell = [&](TclHtmlParser*, TclHtmlTable*, TclHtmlTableRow*, TclHtmlTableCell*) {
            ++cellEvents;
        };
        parser.OnParseTableCellTag = [&](TclHtmlParser*, TclHtmlTable*, TclHtmlTableRow*, TclHtmlTableCell*,
                                         TclHtmlTag*) { ++cellTagEvents; };
        parser.Parse(c.Html);
        SCOPED_TRACE(U8(c.Html));
        EXPECT_EQ(parser.Tables().Count(), c.Tables);
        if (c.Tables > 0) {
            EXPECT_EQ(parser.Tables()[0]->Rows().Count(), c.Rows);
            if (c.Rows > 0) {
                EXPECT_EQ(parser.Tables()[0]->Rows()[0]->Cells().Count(), c.Cells);
            }
        }
        EXPECT_EQ(cellEvents, c.CellEvents);
        EXPECT_EQ(cellTagEvents, c.CellTagEvents);
        // Even unattached elements are still collected in Tags.
        EXPECT_GT(parser.Tags().Count(), 0);
    }
}

// The inner table appears in the outer cell only as its single <table> tag. Its contents ("b")
// belong to the inner cell alone.
TEST(Tables, NestedTableIsOneTagOfTheOuterCell) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    // 0 table, 1 tr, 2 td, 3 "a", 4 table, 5 tr, 6 td, 7 "b", 8 "c"
    parser.Parse(u"<table><tr><td>a<table><tr><td>b</td></tr></table>c</td></tr></table>");
    ASSERT_EQ(parser.Tables().Count(), 2);
    EXPECT_EQ(parser.Tags().IndexOf(parser.Tables()[0]), 0);
    EXPECT_EQ(parser.Tags().IndexOf(parser.Tables()[1]), 4);
    const TclHtmlTableCell* outer = parser.Tables()[0]->Rows()[0]->Cells()[0];
    const TclHtmlTableCell* inner = parser.Tables()[1]->Rows()[0]->Cells()[0];
    EXPECT_EQ(Describe(parser, outer->Tags()), "\"a\"^2 <table>^2 \"c\"^2");
    EXPECT_EQ(Describe(parser, inner->Tags()), "\"b\"^6");
}

// Because <p> is never closed, the first table's end tags do not end it. The second table lands in
// the first cell under the p at index 3. Once the second table's </table> closes it, the first
// table is current again, so the tr at 9 becomes its second row.
TEST(Tables, UnclosedElementKeepsTheTableOnTop) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    // 0 table, 1 tr, 2 td, 3 p, 4 "x", 5 table, 6 tr, 7 td, 8 "y", 9 tr, 10 td, 11 "z", 12 b
    parser.Parse(u"<table><tr><td><p>x</td></tr></table>"
                 u"<table><tr><td>y</td></tr></table><tr><td>z<b>");
    ASSERT_EQ(parser.Tables().Count(), 2);
    const TclHtmlTable* first = parser.Tables()[0];
    const TclHtmlTable* second = parser.Tables()[1];
    EXPECT_EQ(Describe(parser, first->Rows()[0]->Cells()[0]->Tags()), "<p>^2 \"x\"^3 <table>^3");
    EXPECT_EQ(Describe(parser, second->Rows()[0]->Cells()[0]->Tags()), "\"y\"^7");
    // After the second table's own end tag the first one is on top again.
    ASSERT_EQ(first->Rows().Count(), 2);
    EXPECT_EQ(Describe(parser, first->Rows()[1]->Cells()[0]->Tags()), "\"z\"^10 <b>^10");
}

// With the default parse method, the self-closed table still takes the row before </table> and the
// row after it.
TEST(Tables, SelfClosedTableIsNeverPopped) {
    TclHtmlParser parser;
    parser.Parse(u"<table/><tr><td>x</td></tr></table><tr><td>y");
    ASSERT_EQ(parser.Tables().Count(), 1);
    EXPECT_EQ(parser.Tables()[0]->Rows().Count(), 2);
}

// With closing tags included, the end tags still stay out of the cell's and the link's Tags. The
// last tag, the closing </table>, is itself a TclHtmlTable object.
TEST(Tables, ClosingMarkersJoinOnlyTags) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.SetIncludeClosingTags(true);
    parser.Parse(u"<table><tr><td><a href=u>x</a></td></tr></table>");
    ASSERT_EQ(parser.Tables().Count(), 1);
    EXPECT_EQ(parser.Links().Count(), 1);
    const TclHtmlTableCell* cell = parser.Tables()[0]->Rows()[0]->Cells()[0];
    EXPECT_EQ(Describe(parser, cell->Tags()), "<a href=u>^2 \"x\"^3");
    EXPECT_EQ(Describe(parser, parser.Links()[0]->Tags()), "\"x\"^3");
    const TclHtmlTag* end = parser.Tags().Last();
    ASSERT_TRUE(end->IsClosingTag());
    EXPECT_NE(dynamic_cast<const TclHtmlTable*>(end), nullptr);  // made by the same factory
}

// Tags runs 0 tr, 1 table, 2 tr, 3 td, 4 "a", 5 table, 6 tr, 7 td, 8 b. The leading tr is outside
// any table and raises nothing. The inner table at 5 is reported first as a table and then as a
// tag of the outer cell 3, before its own row and cell.
TEST(Tables, EventsCarryTheirTableRowAndCell) {
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    std::vector<std::string> events;
    const auto at = [&](const TclHtmlTag* tag) { return std::to_string(parser.Tags().IndexOf(tag)); };
    parser.OnParseTable = [&](TclHtmlParser*, TclHtmlTable* t) { events.push_back("table " + at(t)); };
    parser.OnParseTableRow = [&](TclHtmlParser*, TclHtmlTable* t, TclHtmlTableRow* r) {
        events.push_back("row " + at(t) + " " + at(r));
    };
    parser.OnParseTableCell = [&](TclHtmlParser*, TclHtmlTable* t, TclHtmlTableRow* r, TclHtmlTableCell* c) {
        events.push_back("cell " + at(t) + " " + at(r) + " " + at(c));
    };
    parser.OnParseTableCellTag = [&](TclHtmlParser*, TclHtmlTable* t, TclHtmlTableRow* r, TclHtmlTableCell* c,
                                     TclHtmlTag* tag) {
        events.push_back("cell-tag " + at(t) + " " + at(r) + " " + at(c) + " " + at(tag));
    };
    parser.Parse(u"<tr><table><tr><td>a<table><tr><td><b>");
    EXPECT_EQ(events, (std::vector<std::string>{"table 1", "row 1 2", "cell 1 2 3", "cell-tag 1 2 3 4",
                                                "table 5", "cell-tag 1 2 3 5", "row 5 6", "cell 5 6 7",
                                                "cell-tag 5 6 7 8"}));
}

// Text before the link ("1/2 ") is not taken. LinkText joins the text pieces and trims the ends: "
// Go " + "on " + " now\t" gives "Go on  now". Text() is the first text piece, or the tag's own
// source when a tag comes first. A second <a> ends the first link's text, and a self-closed link
// gets none.
TEST(Links, TextJoinsTheCurrentLink) {
    struct TCase {
        const char16_t* Html;
        const char* LinkTags;  // of the first link
        const char16_t* LinkText;
        const char16_t* Text;  // of the "a" tag
    };
    const TCase cases[] = {
        {u"<a href=\"u\">Go</a>", "\"Go\"^0", u"Go", u"Go"},
        {u"1/2 <a href=u>Go</a>", "\"Go\"^0", u"Go", u"Go"},
        {u"<a href=u><b>Go</b></a>", "<b>^0 \"Go\"^1", u"Go", u"a href=u"},
        {u"<a href=u> Go <i>on </i> now\t</a>", "\" Go \"^0 <i>^0 \"on \"^2 \" now\t\"^0", u"Go on  now",
         u" Go "},
        {u"<a href=u>One<a href=v>Two</a>", "\"One\"^0 <a href=v>^0", u"One", u"One"},
        {u"<a href=u/>Gone<b>", "", u"", u"a href=u"},
    };
    for (const TCase& c : cases) {
        TclHtmlParser parser;
        parser.Parse(c.Html);
        SCOPED_TRACE(U8(c.Html));
        ASSERT_GE(parser.Links().Count(), 1);
        const TclHtmlLink* link = parser.Links()[0];
        EXPECT_EQ(Describe(parser, link->Tags()), c.LinkTags);
        EXPECT_EQ(link->LinkText(), c.LinkText);
        EXPECT_EQ(link->Text(), c.Text);
        EXPECT_EQ(link->Href(), u"u");
        EXPECT_EQ(link->Target(), u"");
    }
}

// The second link takes "Two", with its owner at index 2. Tags holds <a>, "One", <a>, "Two".
TEST(Links, NestedLinkTakesOverItsText) {
    TclHtmlParser parser;
    parser.Parse(u"<a href=u>One<a href=v target=_blank>Two</a>Three");
    ASSERT_EQ(parser.Links().Count(), 2);
    EXPECT_EQ(Describe(parser, parser.Links()[1]->Tags()), "\"Two\"^2");
    EXPECT_EQ(parser.Links()[1]->Target(), u"_blank");
    EXPECT_EQ(parser.Tags().Count(), 4);  // "Three" comes after </a> and is not wanted
}

// Forms get indexes 0 f, 1 g, 2 h, 3 k, and "out" joins no form. </form> ends h, so t goes back to
// g, while the </form> after the open <p> leaves k current for "late". FormByName ignores case,
// and given g it does not find f, which comes before g.
TEST(Forms, ControlsJoinTheNearestForm) {
    TclHtmlParser parser;
    std::vector<std::string> events;
    parser.OnParseFormControl = [&](TclHtmlParser*, TclHtmlForm* form, TclHtmlTag* control) {
        events.push_back(U8(form->FormName()) + ":" + U8(control->AttributeValue(u"name")));
    };
    parser.Parse(u"<form name=f action=/s method=post enctype=x><div><input name=q></div></form>"
                 u"<input name=out>"
                 u"<form name=g><form name=h><select name=s></form><textarea name=t>"
                 u"<form name=k><p></form><input name=late>");
    ASSERT_EQ(parser.Forms().Count(), 4);
    const TclHtmlForm* f = parser.Forms()[0];
    EXPECT_EQ(f->Action(), u"/s");
    EXPECT_EQ(f->Method(), u"post");
    EXPECT_EQ(f->EncType(), u"x");
    EXPECT_EQ(events, (std::vector<std::string>{"f:q", "h:s", "g:t", "k:late"}));
    EXPECT_EQ(f->Controls().Count(), 1);
    EXPECT_EQ(parser.Forms().FormByName(u"F", nullptr), f);
    EXPECT_EQ(parser.Forms().FormByName(u"h", nullptr), parser.Forms()[2]);
    EXPECT_EQ(parser.Forms().FormByName(u"f", parser.Forms()[1]), nullptr);
    EXPECT_EQ(parser.Forms().FormByName(u"none", nullptr), nullptr);
}

// Here 100% and x read 0, $A reads 10, 0x10 reads 16, and -3 stays negative.
TEST(Elements, GettersReadTheirAttributes) {
    TclHtmlParser parser;
    parser.Parse(u"<img src=a.png alt='A b' width=100% height=20>"
                 u"<frameset><frame src=f1><iframe src=f2></frameset>"
                 u"<meta name=Author content=Ann><meta http-equiv=refresh content=5>"
                 u"<table border=1 cellspacing=2 cellpadding=3 width=400 height=x>"
                 u"<tr colspan=4 rowspan=5 width=6 height=7><td colspan=2 rowspan=$A width=0x10 height=-3><td>");
    ASSERT_EQ(parser.Images().Count(), 1);
    const TclHtmlImage* image = parser.Images()[0];
    EXPECT_EQ(image->Src(), u"a.png");
    EXPECT_EQ(image->Alt(), u"A b");
    EXPECT_EQ(image->Width(), 0);
    EXPECT_EQ(image->Height(), 20);
    ASSERT_EQ(parser.Frames().Count(), 2);
    EXPECT_EQ(parser.Frames()[0]->Src(), u"f1");
    EXPECT_EQ(parser.Frames()[1]->Src(), u"f2");
    ASSERT_EQ(parser.MetaTags().Count(), 2);
    EXPECT_EQ(parser.MetaTags()[0]->MetaName(), u"Author");
    EXPECT_EQ(parser.MetaTags()[1]->HttpEquiv(), u"refresh");
    EXPECT_EQ(parser.MetaTags()[1]->Content(), u"5");
    const TclHtmlTable* table = parser.Tables()[0];
    EXPECT_EQ(table->Border(), 1);
    EXPECT_EQ(table->CellSpacing(), 2);
    EXPECT_EQ(table->CellPadding(), 3);
    EXPECT_EQ(table->Width(), 400);
    EXPECT_EQ(table->Height(), 0);
    const TclHtmlTableRow* row = table->Rows()[0];
    EXPECT_EQ(row->ColSpan(), 4);
    EXPECT_EQ(row->RowSpan(), 5);
    EXPECT_EQ(row->Width(), 6);
    EXPECT_EQ(row->Height(), 7);
    const TclHtmlTableCell* cell = row->Cells()[0];
    EXPECT_EQ(cell->ColSpan(), 2);
    EXPECT_EQ(cell->RowSpan(), 10);
    EXPECT_EQ(cell->Width(), 16);
    EXPECT_EQ(cell->Height(), -3);
    EXPECT_EQ(row->Cells()[1]->ColSpan(), 0);  // missing reads 0, not 1
}

// Leading spaces are allowed but a leading tab is not, and any trailing character gives 0. $, x
// and 0x mark hexadecimal, with an optional sign before the prefix. A value outside the 32-bit
// signed range gives 0, and so does a code unit outside ASCII.
TEST(Elements, IntegerValues) {
    struct TCase {
        const char16_t* Value;
        std::int32_t Expected;
    };
    const TCase cases[] = {
        {u"100", 100},      {u"  42", 42},       {u"+7", 7},           {u"-7", -7},
        {u"$1F", 31},       {u"x1f", 31},        {u"0x1F", 31},        {u"0X10", 16},
        {u"-0x10", -16},    {u"007", 7},         {u"100%", 0},         {u"700px", 0},
        {u"42 ", 0},        {u"", 0},            {u"abc", 0},          {u"0x", 0},
        {u"-", 0},          {u"+-1", 0},         {u"1e3", 0},          {u"\t5", 0},
        {u"2147483647", 2147483647},             {u"-2147483648", INT32_MIN},
        {u"2147483648", 0}, {u"0x7FFFFFFF", INT32_MAX},                {u"$FFFFFFFF", 0},
        {u"99999999999999999999", 0},            {u"\uFF15", 0},
    };
    for (const TCase& c : cases) {
        TclHtmlParser parser;
        parser.Parse(u"<img width=\"" + std::u16string(c.Value) + u"\">");
        ASSERT_EQ(parser.Images().Count(), 1);
        EXPECT_EQ(parser.Images()[0]->Width(), c.Expected) << U8(c.Value);
    }
    // An absent width attribute also reads 0.
    TclHtmlParser parser;
    parser.Parse(u"<img src=x>");
    EXPECT_EQ(parser.Images()[0]->Width(), 0);
}

// The name "AUTHOR" matches author, and of the two keywords metas the first is kept. The meta
// values are read even under the default method, which gathers no title text.
TEST(PageInfo, TitleAndMetaTags) {
    const std::u16string page =
        u"<head><title>My page</title><meta name=\"AUTHOR\" content=\"Ann\">"
        u"<meta name=description content=D><meta name=keywords content=k1><meta name=keywords content=k2>";
    TclHtmlParser parser;
    parser.SetParseMethod(pmAll);
    parser.Parse(page);
    EXPECT_EQ(parser.Title(), u"My page");
    EXPECT_EQ(parser.Author(), u"Ann");
    EXPECT_EQ(parser.Description(), u"D");
    EXPECT_EQ(parser.Keywords(), u"k1");
    // With the default only link text is gathered, so there is no title text.
    TclHtmlParser defaults;
    defaults.Parse(page);
    EXPECT_EQ(defaults.Title(), u"");
    EXPECT_EQ(defaults.Author(), u"Ann");
}

}  // namespace
