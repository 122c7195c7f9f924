// tallowfen-cli parse: what the HTML parser makes of a page, as one JSON document — how a
// maintainer sees which tables, cells and links the scraping will meet when the site
// changes its markup.
#include "cli/CliCommand.h"
#include "cli/JsonStreamWriter.h"
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
// Exit status for input that cannot be read and for standard output failing at the end; wrong
// arguments give CliUsageError instead.
constexpr int ParseInputFailed = 3;

int RunParse(const std::vector<std::string>& args);

const TCliCommand ParseCommand{
    "parse",
    "parse [--method all|tags|text] [--closing] FILE",
    "parse the UTF-8 page in FILE (\"-\" for stdin) and print its tags and collections as JSON",
    RunParse,
};
const TCliCommandRegistration Registration(ParseCommand);

// The first matching type decides the name, checked in this order; a tag matching none of them is
// written as "tag".
const char* ClassName(const TclHtmlTag* tag) {
    if (dynamic_cast<const TclHtmlForm*>(tag))
        return "form";
    if (dynamic_cast<const TclHtmlLink*>(tag))
        return "link";
    if (dynamic_cast<const TclHtmlFrame*>(tag))
        return "frame";
    if (dynamic_cast<const TclHtmlImage*>(tag))
        return "image";
    if (dynamic_cast<const TclHtmlTable*>(tag))
        return "table";
    if (dynamic_cast<const TclHtmlTableRow*>(tag))
        return "row";
    if (dynamic_cast<const TclHtmlTableCell*>(tag))
        return "cell";
    if (dynamic_cast<const TclHtmlMetaTag*>(tag))
        return "meta";
    return "tag";
}

// Finds a tag's place in the parser's list. A sorted table of addresses takes a
// third of the memory of a hash map, which counts with millions of tags.
class TTagIndexes {
public:
    // Pairs each tag's address with its position in the list, then sorts by address so IndexOf can
    // binary-search: n log n once to build, log n for each lookup.
    explicit TTagIndexes(const TclHtmlTagList& tags) {
        FEntries.reserve(static_cast<std::size_t>(tags.Count()));
        for (int i = 0; i < tags.Count(); ++i)
            FEntries.emplace_back(tags[i], i);
        std::sort(FEntries.begin(), FEntries.end(), ByAddress);
    }
    int IndexOf(const TclHtmlTag* tag) const {
        // The 0 in the probe is ignored, since ByAddress compares addresses only; lower_bound
        // lands on the first entry not below tag, and an address not in the list gives -1.
        const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), std::make_pair(tag, 0), ByAddress);
        return it != FEntries.end() && it->first == tag ? it->second : -1;
    }

private:
    static bool ByAddress(const std::pair<const TclHtmlTag*, int>& a, const std::pair<const TclHtmlTag*, int>& b) {
        // std::less gives a total order on pointers, which the built-in < does not promise for
        // unrelated objects.
        return std::less<const TclHtmlTag*>()(a.first, b.first);
    }

    std::vector<std::pair<const TclHtmlTag*, int>> FEntries;
};

// The document goes out while it is walked: built whole as a tree first, it took ten
// times the memory of the parser itself on big pages.
void Dump(const TclHtmlParser& parser, TJsonStreamWriter& out) {
    // Every reference from one part of the output to a tag is written as that tag's position in
    // the "tags" array; -1 means the tag is not in the parser's list.
    const TTagIndexes indexes(parser.Tags());
    const auto indexOf = [&indexes](const TclHtmlTag* tag) { return indexes.IndexOf(tag); };
    // Writes a list of tags as an array of their positions, e.g. a cell holding the tags at
    // positions 4 and 5 becomes [4,5].
    const auto indexList = [&](const TclHtmlTagList& list) {
        out.BeginArray();
        for (const TclHtmlTag* tag : list)
            out.Integer(indexOf(tag));
        out.EndArray();
    };
    // The parser's UTF-16 texts are converted to UTF-8 as each one is written.
    const auto text = [&out](std::string_view key, std::u16string_view value) {
        out.Key(key);
        out.String(Utf16ToUtf8(value));
    };
    const auto integer = [&out](std::string_view key, std::int64_t value) {
        out.Key(key);
        out.Integer(value);
    };

    // The key order below fixes the layout: tags, tables, links, forms, then the plain lists and
    // the page's head texts.
    out.BeginObject();
    out.Key("tags");
    out.BeginArray();
    // Tags go out in the parser's order, so the n-th object here is position n in every reference
    // elsewhere in the document.
    for (const TclHtmlTag* tag : parser.Tags()) {
        out.BeginObject();
        text("name", tag->Name());
        out.Key("isText");
        out.Boolean(tag->IsText());
        out.Key("isClosing");
        out.Boolean(tag->IsClosingTag());
        text("source", tag->TagSource());
        text("text", tag->Text());
        integer("pos", tag->InnerTextPos());
        // A tag without an owner is written as -1, the same value IndexOf gives for an owner
        // missing from the list.
        integer("owner", tag->Owner() != nullptr ? indexOf(tag->Owner()) : -1);
        out.Key("class");
        out.String(ClassName(tag));
        out.Key("attrs");
        out.BeginArray();
        // Attributes keep their order on the tag, each with its own text position.
        for (int k = 0; k < tag->AttributeCount(); ++k) {
            const TclHtmlAttribute* attribute = tag->Attributes(k);
            out.BeginObject();
            text("name", attribute->Name());
            text("value", attribute->Value());
            integer("pos", attribute->InnerTextPos());
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();

    out.Key("tables");
    out.BeginArray();
    // Tables nest rows, rows nest cells, and each cell lists the tags inside it; every level
    // carries the position of its own tag.
    for (int t = 0; t < parser.Tables().Count(); ++t) {
        const TclHtmlTable* table = parser.Tables()[t];
        out.BeginObject();
        integer("tag", indexOf(table));
        out.Key("rows");
        out.BeginArray();
        for (int r = 0; r < table->Rows().Count(); ++r) {
            const TclHtmlTableRow* row = table->Rows()[r];
            out.BeginObject();
            integer("tag", indexOf(row));
            out.Key("cells");
            out.BeginArray();
            for (int c = 0; c < row->Cells().Count(); ++c) {
                const TclHtmlTableCell* cell = row->Cells()[c];
                out.BeginObject();
                integer("tag", indexOf(cell));
                out.Key("tags");
                indexList(cell->Tags());
                out.EndObject();
            }
            out.EndArray();
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.EndArray();

    out.Key("links");
    out.BeginArray();
    // A link carries its own tag, the tags it encloses and its text.
    for (int l = 0; l < parser.Links().Count(); ++l) {
        const TclHtmlLink* link = parser.Links()[l];
        out.BeginObject();
        integer("tag", indexOf(link));
        out.Key("tags");
        indexList(link->Tags());
        text("linkText", link->LinkText());
        out.EndObject();
    }
    out.EndArray();

    out.Key("forms");
    out.BeginArray();
    // A form lists its controls as positions in the tags array.
    for (int f = 0; f < parser.Forms().Count(); ++f) {
        const TclHtmlForm* form = parser.Forms()[f];
        out.BeginObject();
        integer("tag", indexOf(form));
        out.Key("controls");
        indexList(form->Controls());
        out.EndObject();
    }
    out.EndArray();

    out.Key("images");
    // Images, frames and meta tags are written as plain lists of positions.
    indexList(parser.Images());
    out.Key("frames");
    indexList(parser.Frames());
    out.Key("metaTags");
    indexList(parser.MetaTags());
    text("title", parser.Title());
    text("author", parser.Author());
    text("description", parser.Description());
    text("keywords", parser.Keywords());
    out.EndObject();
}

// Returns nullopt when a file cannot be opened or a read fails; an empty input gives an empty
// string, which is parsed as an empty page.
std::optional<std::string> ReadInput(const std::string& file) {
    if (file == "-") {
        std::ostringstream bytes;
        // Copies all of standard input, as bytes, up to its end.
        bytes << std::cin.rdbuf();
        // Only a hard read error counts; reaching the end of input is the normal finish.
        if (std::cin.bad())
            return std::nullopt;
        return bytes.str();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses keep the line from being read as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

int RunParse(const std::vector<std::string>& args) {
    // Without --method only tags are parsed, and closing tags are left out unless --closing is
    // given.
    TclHtmlParseMethod method = pmTagsOnly;
    bool closingTags = false;
    std::optional<std::string> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--method" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            if (value == "all")
                method = pmAll;
            else if (value == "tags")
                method = pmTagsOnly;
            else if (value == "text")
                method = pmTextOnly;
            else
                return CliUsage(ParseCommand);
        } else if (arg == "--closing") {
            closingTags = true;
        } else if ((arg == "-" || !arg.starts_with("-")) && !file) {
            file = arg;
        } else {
            return CliUsage(ParseCommand);
        }
    }
    if (!file)
        return CliUsage(ParseCommand);

    std::optional<std::string> bytes = ReadInput(*file);
    if (!bytes) {
        std::cerr << "tallowfen-cli parse: cannot read \"" << *file << "\"\n";
        return ParseInputFailed;
    }
    // The input is taken as UTF-8 and the whole page converted to UTF-16 before parsing.
    std::u16string page = Utf8ToUtf16(*bytes);
    bytes.reset();   // the parser keeps the page; the bytes would only add to the peak
    TclHtmlParser parser;
    parser.SetParseMethod(method);
    parser.SetIncludeClosingTags(closingTags);
    parser.Parse(std::move(page));
    TJsonStreamWriter out(std::cout);
    Dump(parser, out);
    // The writer's output is flushed before the closing newline so that the newline comes after
    // the whole document.
    out.Flush();
    std::cout << "\n";
    std::cout.flush();
    // A failed write to standard output, such as a closed pipe, also ends with status 3 even
    // though the input was read.
    return std::cout ? 0 : ParseInputFailed;
}
}  // namespace
