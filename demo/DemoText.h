#pragma once
// Small text helpers the demo services share: query and form values, HTML escaping,
// number formats.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Undoes the query encoding: "+" is a blank, "%XY" (either letter case) is one byte;
// a "%" not followed by two hexadecimal digits stays as it is.
std::string DemoDecodeQueryValue(std::string_view value);

// The query encoding the client uses, for the links of the site's own pages: the
// unreserved characters stay, a blank becomes "+", every other byte "%xy".
std::string DemoEncodeQueryValue(std::string_view value);

// The decoded value of the first parameter called `name` in the query part of a
// request target ("/s.php?w=...&page=2"); nothing when the parameter is absent.
std::optional<std::string> DemoQueryValue(std::string_view target, std::string_view name);

// The fields of a form body split at "&" and at each field's first "=", left exactly
// as sent: the scrambled values carry "+", "/" and "=" unescaped, so no decoding.
std::vector<std::pair<std::string, std::string>> DemoRawFormFields(std::string_view body);
std::optional<std::string> DemoRawFormValue(std::string_view body, std::string_view name);

// Escapes the five characters that would change the markup around a text.
std::string DemoHtmlEscape(std::string_view text);

// 1234567 -> "1,234,567"; below 1000 without separator.
std::string DemoFormatThousands(std::int64_t value);

// Folds the ASCII letters only; other bytes (UTF-8 sequences included) stay as they are.
std::string DemoAsciiLower(std::string_view text);
