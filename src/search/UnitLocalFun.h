#pragma once
// How the client talks to the resource site and reads its pages: query addresses,
// request settings, page markers, the size text, the result count and the ed2k link.
#include <cstdint>
#include <string>
#include <string_view>

// ---- Percent-encoding and addresses ----
// Keeps the 72 characters !$'()*-.0-9@A-Z_a-z, writes a space as "+" and every other
// byte as "%xx" (lowercase hex); stops at the first zero byte.
std::string EncodeQueryValue(std::string_view source);
// Q: the ANSI keyword converted to UTF-8, then encoded.
std::u16string EncodedKeyword(const std::string& ansiKeyWords);
std::u16string CountPageUrl(const std::string& ansiKeyWords);
std::u16string ListPageUrl(const std::string& ansiKeyWords, std::int32_t page);
std::u16string ListPageReferer();   // the site root + "/"

// ---- Request settings ----
extern const char16_t* const SiteUserAgent;

// ---- Page markers ----
extern const char16_t* const NoResultMarker;
std::u16string RedirectMarker();   // built from the site root
extern const char16_t* const CountCellStart;
extern const char16_t* const ResultTableSource;
extern const char16_t* const ResultLinkTagName;
extern const char16_t* const ResultLinkAttribute;
extern const char16_t* const OverloadMarker;
extern const char16_t* const Ed2kLinkStart;
extern const char16_t* const Ed2kLinkPrefix;

bool IsResultTableSource(std::u16string_view tagSource);

// The size text for a cell starting at the 1-based position `APos` of `AHtml`: the
// first "文件大小：<number> <unit>" up to the next "</table>", else that raw text.
std::u16string ExtractSizeText(std::int32_t APos, const std::u16string& AHtml);

// The result count of a count page: the digits of the count cell joined. Raises
// Exception when the cell holds no digit or the number does not fit 32 bits.
std::int32_t ReadResultCount(const std::u16string& page);

// "ed2k://|" followed by the text between the first "|" after the ed2k anchor and the
// closing quote; just the prefix when the page has no such anchor.
std::u16string ExtractEd2kLink(const std::u16string& page);
