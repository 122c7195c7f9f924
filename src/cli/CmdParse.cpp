// tallowfen-cli parse: what the HTML parser makes of a page, as one JSON document — how a
// maintainer sees which tables, cells and links the scraping will meet when the site
// changes its markup.
#include "cli/CliCommand.h"
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
constexpr int ParseInputFailed = 3;

using TJson = nlohmann::ordered_json;

int RunParse(const std::vector<std::string>& args);

const TCliCommand ParseCommand{
    "parse",
    "parse [--method all|tags|text] [--closing] FILE",
    "parse the UTF-8 page in FILE (\"-\" for stdin) and print its tags and collections as JSON",
    RunParse,
};
const TCliCommandRegistration Registration(ParseCommand);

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

TJson Dump(const TclHtmlParser& parser) {
    std::unordered_map<const TclHtmlTag*, int> indexes;
    for (int i = 0; i < parser.Tags().Count(); ++i)
        indexes.emplace(parser.Tags()[i], i);
    const auto indexOf = [&indexes](const TclHtmlTag* tag) {
        const auto it = indexes.find(tag);
        return it == indexes.end() ? -1 : it->second;
    };
    const auto indexList = [&indexOf](const TclHtmlTagList& list) {
        TJson out = TJson::array();
        for (const TclHtmlTag* tag : list)
            out.push_back(indexOf(tag));
        return out;
    };
    const auto text = [](std::u16string_view value) { return Utf16ToUtf8(value); };

    TJson tags = TJson::array();
    for (const TclHtmlTag* tag : parser.Tags()) {
        TJson attributes = TJson::array();
        for (int k = 0; k < tag->AttributeCount(); ++k) {
            const TclHtmlAttribute* attribute = tag->Attributes(k);
            attributes.push_back(TJson{{"name", text(attribute->Name())},
                                       {"value", text(attribute->Value())},
                                       {"pos", attribute->InnerTextPos()}});
        }
        tags.push_back(TJson{{"name", text(tag->Name())},
                             {"isText", tag->IsText()},
                             {"isClosing", tag->IsClosingTag()},
                             {"source", text(tag->TagSource())},
                             {"text", text(tag->Text())},
                             {"pos", tag->InnerTextPos()},
                             {"owner", tag->Owner() != nullptr ? indexOf(tag->Owner()) : -1},
                             {"class", ClassName(tag)},
                             {"attrs", std::move(attributes)}});
    }

    TJson tables = TJson::array();
    for (int t = 0; t < parser.Tables().Count(); ++t) {
        const TclHtmlTable* table = parser.Tables()[t];
        TJson rows = TJson::array();
        for (int r = 0; r < table->Rows().Count(); ++r) {
            const TclHtmlTableRow* row = table->Rows()[r];
            TJson cells = TJson::array();
            for (int c = 0; c < row->Cells().Count(); ++c) {
                const TclHtmlTableCell* cell = row->Cells()[c];
                cells.push_back(TJson{{"tag", indexOf(cell)}, {"tags", indexList(cell->Tags())}});
            }
            rows.push_back(TJson{{"tag", indexOf(row)}, {"cells", std::move(cells)}});
        }
        tables.push_back(TJson{{"tag", indexOf(table)}, {"rows", std::move(rows)}});
    }

    TJson links = TJson::array();
    for (int l = 0; l < parser.Links().Count(); ++l) {
        const TclHtmlLink* link = parser.Links()[l];
        links.push_back(TJson{{"tag", indexOf(link)},
                              {"tags", indexList(link->Tags())},
                              {"linkText", text(link->LinkText())}});
    }

    TJson forms = TJson::array();
    for (int f = 0; f < parser.Forms().Count(); ++f) {
        const TclHtmlForm* form = parser.Forms()[f];
        forms.push_back(TJson{{"tag", indexOf(form)}, {"controls", indexList(form->Controls())}});
    }

    TJson out;
    out["tags"] = std::move(tags);
    out["tables"] = std::move(tables);
    out["links"] = std::move(links);
    out["forms"] = std::move(forms);
    out["images"] = indexList(parser.Images());
    out["frames"] = indexList(parser.Frames());
    out["metaTags"] = indexList(parser.MetaTags());
    out["title"] = text(parser.Title());
    out["author"] = text(parser.Author());
    out["description"] = text(parser.Description());
    out["keywords"] = text(parser.Keywords());
    return out;
}

std::optional<std::string> ReadInput(const std::string& file) {
    if (file == "-") {
        std::ostringstream bytes;
        bytes << std::cin.rdbuf();
        if (std::cin.bad())
            return std::nullopt;
        return bytes.str();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

int RunParse(const std::vector<std::string>& args) {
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

    const std::optional<std::string> bytes = ReadInput(*file);
    if (!bytes) {
        std::cerr << "tallowfen-cli parse: cannot read \"" << *file << "\"\n";
        return ParseInputFailed;
    }
    TclHtmlParser parser;
    parser.SetParseMethod(method);
    parser.SetIncludeClosingTags(closingTags);
    parser.Parse(Utf8ToUtf16(*bytes));
    std::cout << Dump(parser).dump(2) << "\n";
    std::cout.flush();
    return std::cout ? 0 : ParseInputFailed;
}
}  // namespace
