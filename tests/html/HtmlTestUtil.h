#pragma once
// Compact pictures of what the parser made of a page, for table-driven cases.
#include "html/HtmlParser.h"
#include "platform/TextCodec.h"

#include <string>
#include <string_view>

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
