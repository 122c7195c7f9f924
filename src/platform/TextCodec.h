#pragma once
// Text conversions. Strings in memory are UTF-16 (std::u16string); 8-bit strings
// (std::string) are either in the ANSI code page — the C library's locale charset,
// after InitLocale() — or UTF-8 where a function says so.
#include <string>
#include <string_view>

// setlocale(LC_ALL, "") once, so that the ANSI code page follows the environment.
void InitLocale();
// The charset iconv uses for the ANSI code page ("UTF-8" on a UTF-8 locale).
std::string AnsiCharsetName();

// A character the charset cannot hold becomes "?".
std::string UnicodeToAnsi(std::u16string_view text);
// A byte sequence the charset cannot decode becomes U+FFFD.
std::u16string AnsiToUnicode(std::string_view bytes);

// An invalid byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view bytes);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Folds the ASCII letters only, as the protocol comparisons do.
bool SameTextAscii(std::u16string_view a, std::u16string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);
