// The demo pages read through the client's own page rules and parser: the records a
// user would see, the count, the markers and the ed2k link.
#include "DemoTestSupport.h"
#include "DemoText.h"
#include "settings/UnitGlobalVars.h"
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"
#include "search/UnitLocalFun.h"

#include <clocale>

namespace {

// One record per result cell: the link text, the link's attribute value and the size text that
// ExtractSizeText reads from the cell.
struct TRecord {
    std::u16string Caption;
    std::u16string SearchUrl;
    std::u16string Size;
};

class DemoClientRules : public TDemoServicesTest {
protected:
    static void SetUpTestSuite()
    {
        // A UTF-8 locale is set before the services start, so locale-dependent conversions read
        // bytes as UTF-8.
        std::setlocale(LC_ALL, "C.UTF-8");
        TDemoServicesTest::SetUpTestSuite();
        // The site root is copied into SiteRootUrl as UTF-16 once the base set-up has run and
        // Roots() is known.
        SiteRootUrl = Utf8ToUtf16(Roots().Site);
    }
    // Fetches an address the client built, as the client decodes it.
    static std::u16string Fetch(const std::u16string& url)
    {
        const std::string address = Utf16ToUtf8(url);
        // rfind with position 0 can only match at the start. This checks that the client-built
        // address begins with the site root before the root is stripped off to leave the path.
        EXPECT_EQ(address.rfind(Roots().Site, 0), 0u) << address;
        const TFetched fetched = FetchGet(Roots().Site, address.substr(Roots().Site.size()));
        EXPECT_EQ(fetched.Status, 200) << address;
        return Utf8ToUtf16(fetched.Body);
    }
    // Every cell of every result table, as the page workers turn them into records.
    static std::vector<TRecord> Records(const std::u16string& page)
    {
        TclHtmlParser parser;
        parser.Parse(page);
        std::vector<TRecord> records;
        for (int t = 0; t < parser.Tables().Count(); ++t) {
            const TclHtmlTable* table = parser.Tables()[t];
            // Tables whose source IsResultTableSource rejects are skipped, and their cells produce
            // no records.
            if (!IsResultTableSource(table->TagSource())) continue;
            for (int r = 0; r < table->Rows().Count(); ++r) {
                const TclHtmlTableRow* row = table->Rows()[r];
                for (int c = 0; c < row->Cells().Count(); ++c) {
                    const TclHtmlTableCell* cell = row->Cells()[c];
                    TRecord record;
                    // The size is read from the cell's inner text position within the whole parsed
                    // HTML, not from the cell alone.
                    record.Size = ExtractSizeText(cell->InnerTextPos(), parser.HTML());
                    for (int i = 0; i < cell->Tags().Count(); ++i) {
                        const TclHtmlTag* tag = cell->Tags()[i];
                        // When a cell holds several matching link tags, the last one overwrites
                        // the earlier ones.
                        if (SameTextAscii(tag->Name(), ResultLinkTagName)) {
                            record.Caption = tag->Text();
                            record.SearchUrl = tag->AttributeValue(ResultLinkAttribute);
                        }
                    }
                    records.push_back(std::move(record));
                }
            }
        }
        return records;
    }
};

bool SizeTextIsReadable(const std::string& sizeText)
{
    // The forms the size pattern takes: digits (with ",ddd.dd" or ".dd"), one ASCII blank, letters.
    const auto blank = sizeText.find(' ');
    if (blank == std::string::npos || blank == 0) return false;
    const std::string number = sizeText.substr(0, blank);
    // The number must start with a digit and contain only digits, commas and points. For example,
    // "1,234.56 GB" passes and "700MB" fails at the blank check above.
    if (number.find_first_not_of("0123456789,.") != std::string::npos || !std::isdigit(static_cast<unsigned char>(number[0])))
        return false;
    const auto comma = number.find(',');
    // A comma needs a decimal point too, so "1,5 MB" is unreadable.
    if (comma != std::string::npos && number.find('.') == std::string::npos) return false;
    return sizeText.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz,", blank + 1) == std::string::npos;
}

} // namespace

TEST_F(DemoClientRules, CountPageGivesTheResultCount)
{
    for (const std::string keyword : {"电影", "the paper", "FLAC", ""}) {
        const std::u16string page = Fetch(CountPageUrl(keyword));
        EXPECT_EQ(page.find(NoResultMarker), std::u16string::npos) << keyword;
        EXPECT_EQ(ReadResultCount(page), static_cast<std::int32_t>(Services().Catalogue().Search(keyword).size())) << keyword;
    }
    // A keyword with no matches must bring the no-result marker.
    EXPECT_NE(Fetch(CountPageUrl("zzqqxx")).find(NoResultMarker), std::u16string::npos);
    Services().State().SetRedirectKeyword("跳转");
    // Once a redirect keyword is set, its count page carries the redirect marker instead.
    EXPECT_NE(Fetch(CountPageUrl("跳转")).find(RedirectMarker()), std::u16string::npos);
}

TEST_F(DemoClientRules, ListPagesParseIntoTheRecordsAUserExpects)
{
    const auto found = Services().Catalogue().Search("电影");
    // Ceiling division by the ten records per page. For example, 123 results give 13 pages.
    const int pages = static_cast<int>((found.size() + 9) / 10);
    int unreadable = 0, withdrawn = 0;
    // The loop goes one page past the last to check that it yields no records.
    for (int page = 1; page <= pages + 1; ++page) {
        const auto records = Records(Fetch(ListPageUrl("电影", page)));
        const std::size_t first = static_cast<std::size_t>(page - 1) * 10;
        // On the last page only the remainder shows. With 123 results, page 13 starts at index 120
        // and expects 3 records.
        const std::size_t expected = page > pages ? 0 : std::min<std::size_t>(10, found.size() - first);
        ASSERT_EQ(records.size(), expected) << "page " << page;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const TDemoResource& item = *found[first + i];
            const TRecord& record = records[i];
            if (item.Linked) {
                EXPECT_EQ(record.Caption, Utf8ToUtf16(item.FileName));
                EXPECT_EQ(record.SearchUrl, Utf8ToUtf16(Services().SitePages().DetailAddress(item.Id)));
            } else {
                // Unlinked items still produce a cell, but with no caption and no link.
                ++withdrawn;
                EXPECT_TRUE(record.Caption.empty());
                EXPECT_TRUE(record.SearchUrl.empty());
            }
            if (SizeTextIsReadable(item.SizeText)) {
                EXPECT_EQ(record.Size, Utf8ToUtf16("文件大小：" + item.SizeText)) << item.SizeText;
            } else {
                // Unreadable sizes leave the raw cell text through the table's end.
                ++unreadable;
                EXPECT_NE(record.Size.find(Utf8ToUtf16(item.SizeText)), std::u16string::npos) << item.SizeText;
                // The raw text runs to the end of the page's table markup, and 8 is the length of
                // "</table>".
                EXPECT_EQ(record.Size.substr(record.Size.size() - 8), u"</table>");
            }
        }
    }
    EXPECT_GT(unreadable, 0);
    EXPECT_GT(withdrawn, 0);
}

TEST_F(DemoClientRules, DetailPagesGiveTheLinkOrTheOverload)
{
    const TDemoResource& item = *Services().Catalogue().Find(321);
    const std::u16string url = Utf8ToUtf16(Services().SitePages().DetailAddress(item.Id));
    EXPECT_EQ(ExtractEd2kLink(Fetch(url)), Utf8ToUtf16(item.Ed2kLink()));
    // After item 321 is marked overloaded, the same detail address must show the overload marker.
    Services().State().SetOverload({item.Id}, 0.0);
    const std::u16string overloaded = Fetch(url);
    EXPECT_NE(overloaded.find(OverloadMarker), std::u16string::npos);
    EXPECT_EQ(ExtractEd2kLink(overloaded), u"ed2k://|");
}
