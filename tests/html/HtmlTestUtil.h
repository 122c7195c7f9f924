#pragma once
// Compact pictures of what the parser made of a page, for table-driven cases.
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"

#include <string>
#include <string_view>
#include <unordered_map>

inline std::string U8(std::u16string_view text) { return Utf16ToUtf8(text); }

// One tag: <name attr=value attr2>, "text" or </name>, followed by ^k when its owner is
// the tag at index k.
inline std::string DescribeTag(const TclHtmlParser& parser, const TclHtmlTag* tag) {
    std::string out;
    if (tag->IsText()) {
        out = "\"" + U8(tag->TagSource()) + "\"";
    } else {
        out = (tag->IsClosingTag() ? "</" : "<") + U8(tag->Name());
        for (int k = 0; k < tag->AttributeCount(); ++k) {
            const TclHtmlAttribute* attribute = tag->Attributes(k);
            out += " " + U8(attribute->Name());
            if (!attribute->Value().empty())
                out += "=" + U8(attribute->Value());
        }
        out += ">";
    }
    if (tag->Owner() != nullptr)
        out += "^" + std::to_string(parser.Tags().IndexOf(tag->Owner()));
    return out;
}

inline std::string Describe(const TclHtmlParser& parser) {
    std::string out;
    for (const TclHtmlTag* tag : parser.Tags()) {
        if (!out.empty())
            out += " ";
        out += DescribeTag(parser, tag);
    }
    return out;
}

inline std::string Describe(const TclHtmlParser& parser, const TclHtmlTagList& list) {
    std::string out;
    for (const TclHtmlTag* tag : list) {
        if (!out.empty())
            out += " ";
        out += DescribeTag(parser, tag);
    }
    return out;
}

inline std::string DescribeAfterParse(std::u16string_view html, TclHtmlParseMethod method = pmAll,
                                      bool closingTags = false) {
    TclHtmlParser parser;
    parser.SetParseMethod(method);
    parser.SetIncludeClosingTags(closingTags);
    parser.Parse(std::u16string(html));
    return Describe(parser);
}

// The parser that takes every character through the full rules one by one.
class TReferenceParser : public TclHtmlParser {
public:
    TReferenceParser() { FCharByChar = true; }
};

// Everything a parse produced, positions and structure included, as one string.
inline std::u16string Picture(const TclHtmlParser& parser) {
    std::unordered_map<const TclHtmlTag*, int> index;
    for (int k = 0; k < parser.Tags().Count(); ++k)
        index.emplace(parser.Tags()[k], k);
    std::u16string out;
    const auto number = [&out](long long value) {
        for (const char c : std::to_string(value))
            out += static_cast<char16_t>(c);
        out += u',';
    };
    const auto text = [&out](std::u16string_view value) {
        out += value;
        out += u'\x1';
    };
    const auto list = [&](const TclHtmlTagList& tags) {
        for (const TclHtmlTag* tag : tags)
            number(index.count(tag) ? index[tag] : -2);
        out += u';';
    };
    for (const TclHtmlTag* tag : parser.Tags()) {
        text(tag->Name());
        text(tag->TagSource());
        text(tag->Text());
        number(tag->IsText() * 2 + tag->IsClosingTag());
        number(tag->InnerTextPos());
        number(tag->Owner() != nullptr ? index[tag->Owner()] : -1);
        for (int a = 0; a < tag->AttributeCount(); ++a) {
            text(tag->Attributes(a)->Name());
            text(tag->Attributes(a)->Value());
            number(tag->Attributes(a)->InnerTextPos());
        }
        out += u'|';
    }
    for (const TclHtmlTable* table : parser.Tables()) {
        list(table->Rows());
        for (const TclHtmlTableRow* row : table->Rows()) {
            list(row->Cells());
            for (const TclHtmlTableCell* cell : row->Cells())
                list(cell->Tags());
        }
    }
    for (const TclHtmlLink* link : parser.Links())
        list(link->Tags());
    for (const TclHtmlForm* form : parser.Forms())
        list(form->Controls());
    list(parser.Images());
    list(parser.Frames());
    list(parser.MetaTags());
    text(parser.Title());
    text(parser.Author());
    text(parser.Description());
    text(parser.Keywords());
    return out;
}

