// Feeds arbitrary text to the parser in every configuration, one parser reused for all,
// and checks the structure it promises: owners come first, NextTag follows Tags,
// positions lie in the source, and every collected element is one of Tags. It also holds
// the fast scan to the parse that takes every character through the rules one by one.
#include "HtmlTestUtil.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// ASCII bytes stand for themselves, so the seeds are plain HTML; 0x80 takes the next byte
// as a Latin-1 character, and a higher byte makes one code unit with the next, which
// reaches the rest of UTF-16, lone surrogates included.
std::u16string Decode(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b < 0x80 || i + 1 == size)
            text += static_cast<char16_t>(b);
        else if (b == 0x80)
            text += static_cast<char16_t>(data[++i]);
        else
            text += static_cast<char16_t>(b << 8 | data[++i]);
    }
    return text;
}

void CheckParse(const TclHtmlParser& parser) {
    const TclHtmlTagList& tags = parser.Tags();
    const auto length = static_cast<std::int64_t>(parser.HTML().size());
    std::unordered_map<const TclHtmlTag*, int> index;
    for (int k = 0; k < tags.Count(); ++k)
        Check(index.emplace(tags[k], k).second, "a tag is in Tags once");
    const auto inTags = [&index](const TclHtmlTag* tag) { return index.count(tag) == 1; };
    std::size_t touched = 0;
    for (int k = 0; k < tags.Count(); ++k) {
        const TclHtmlTag* tag = tags[k];
        Check(tag->Owner() == nullptr || (inTags(tag->Owner()) && index[tag->Owner()] < k),
              "the owner comes before the tag");
        Check(tag->NextTag() == (k + 1 < tags.Count() ? tags[k + 1] : nullptr), "NextTag follows Tags");
        Check(tag->Parser() == &parser, "the tag knows its parser");
        Check(tag->InnerTextPos() >= 1 && tag->InnerTextPos() <= length + 1, "the tag's position");
        Check(!tag->IsText() || !tag->TagSource().empty(), "a text tag holds text");
        for (int a = 0; a < tag->AttributeCount(); ++a) {
            const TclHtmlAttribute* attribute = tag->Attributes(a);
            Check(attribute->Owner() == tag, "the attribute's owner");
            Check(attribute->InnerTextPos() >= 0 && attribute->InnerTextPos() <= length,
                  "the attribute's position");
            Check(attribute->InnerTextPos() != 0 || attribute->Value().empty(), "a value has a position");
            for (const char16_t c : attribute->Name())
                touched += c;
            for (const char16_t c : attribute->Value())
                touched += c;
        }
        for (const char16_t c : tag->Text())
            touched += c;
        for (const char16_t c : tag->Name())
            touched += c;
    }
    for (const TclHtmlTable* table : parser.Tables()) {
        Check(inTags(table) && !table->IsClosingTag(), "a table is in Tags");
        for (const TclHtmlTableRow* row : table->Rows()) {
            Check(inTags(row), "a row is in Tags");
            for (const TclHtmlTableCell* cell : row->Cells()) {
                Check(inTags(cell), "a cell is in Tags");
                for (const TclHtmlTag* tag : cell->Tags())
                    Check(inTags(tag) && !tag->IsClosingTag(), "a cell's tag is in Tags");
            }
        }
    }
    for (const TclHtmlLink* link : parser.Links()) {
        Check(inTags(link), "a link is in Tags");
        for (const TclHtmlTag* tag : link->Tags())
            Check(inTags(tag), "a link's tag is in Tags");
        touched += link->LinkText().size();
    }
    for (const TclHtmlForm* form : parser.Forms()) {
        Check(inTags(form), "a form is in Tags");
        for (const TclHtmlTag* control : form->Controls())
            Check(inTags(control), "a control is in Tags");
    }
    for (const TclHtmlTagList* list : {static_cast<const TclHtmlTagList*>(&parser.Images()),
                                       static_cast<const TclHtmlTagList*>(&parser.Frames()),
                                       static_cast<const TclHtmlTagList*>(&parser.MetaTags())}) {
        for (const TclHtmlTag* tag : *list)
            Check(inTags(tag), "an element is in Tags");
    }
    // Reading every text lets the sanitizer see a view that outlived its storage.
    static volatile std::size_t sink;
    sink = sink + touched;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TclHtmlParser parser;
    static TReferenceParser reference;
    const std::u16string text = Decode(data, size);
    for (const TclHtmlParseMethod method : {pmAll, pmTagsOnly, pmTextOnly}) {
        for (const bool closingTags : {false, true}) {
            parser.SetParseMethod(method);
            parser.SetIncludeClosingTags(closingTags);
            parser.Parse(text);
            CheckParse(parser);
            reference.SetParseMethod(method);
            reference.SetIncludeClosingTags(closingTags);
            reference.Parse(text);
            Check(Picture(parser) == Picture(reference), "the fast scan agrees with the rules one by one");
        }
    }
    return 0;
}
