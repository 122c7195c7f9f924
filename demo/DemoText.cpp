/*
 * Parses and builds the text the demo services exchange. Query values are decoded with "+" as a
 * blank and "%XY" as one byte, while form bodies are split without any decoding. HTML escaping,
 * thousands grouping and ASCII lower-casing serve the generated pages. DemoQueryValue and
 * DemoRawFormValue both walk fields separated by "&". The first decodes names and values through
 * DemoDecodeQueryValue; the second compares raw bytes. No function keeps state between calls.
 */
#include "DemoText.h"

namespace {

// -1 marks a character that is not hexadecimal, which makes the decoder leave a "%" as it is.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DemoDecodeQueryValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < value.size() && HexDigitValue(value[i + 1]) >= 0
                   && HexDigitValue(value[i + 2]) >= 0) {
            // Both digits are checked before use, so "%4" at the end or "%zz" falls to the last
            // branch. That branch copies the "%" alone and the next characters as text. Example:
            // "%41%2b" gives "A+".
            out += static_cast<char>(HexDigitValue(value[i + 1]) * 16 + HexDigitValue(value[i + 2]));
            // Skips the two digits just consumed; the loop's own increment passes the "%".
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string DemoEncodeQueryValue(std::string_view value)
{
    // Characters besides letters and digits that pass unescaped.
    static constexpr std::string_view Kept = "!$'()*-.@_";
    std::string out;
    for (const char c : value) {
        // The unsigned byte keeps the shifts below from sign-extending bytes of 0x80 and up, so
        // each UTF-8 byte becomes two lowercase digits, e.g. 0xE4 -> "%e4".
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || Kept.find(c) != std::string_view::npos) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            static constexpr char Hex[] = "0123456789abcdef";
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        }
    }
    return out;
}

std::optional<std::string> DemoQueryValue(std::string_view target, std::string_view name)
{
    // Only the part after the first "?" and before any "#" is searched; a target without "?" has
    // no parameters at all.
    const auto question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    if (const auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        const auto eq = field.find('=');
        // The name is decoded before the comparison. A field without "=" matches with an empty
        // value, and the first match wins over later duplicates.
        if (DemoDecodeQueryValue(field.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : DemoDecodeQueryValue(field.substr(eq + 1));
        // The last field has no "&" after it.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> DemoRawFormFields(std::string_view body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view field = body.substr(0, amp);
        const auto eq = field.find('=');
        // A field without "=" is kept with an empty value, and an empty field from "&&" is kept as
        // an empty name. A trailing "&" adds nothing, because the loop ends on the empty rest.
        if (eq == std::string_view::npos)
            fields.emplace_back(std::string(field), std::string());
        else
            fields.emplace_back(std::string(field.substr(0, eq)), std::string(field.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return fields;
}

std::optional<std::string> DemoRawFormValue(std::string_view body, std::string_view name)
{
    // The first field of that name wins, compared byte for byte without decoding.
    for (auto& [key, value] : DemoRawFormFields(body))
        if (key == name) return value;
    return std::nullopt;
}

std::string DemoHtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DemoFormatThousands(std::int64_t value)
{
    const bool negative = value < 0;
    // Work on the unsigned magnitude so that the smallest value has one too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Example: 1234567 gives the digits "1234567", and 7 % 3 = 1, so the lead group is "1",
    // followed by ",234" and ",567". 999 has a lead of 3 and no separator.
    std::string digits = std::to_string(magnitude);
    std::string out;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

std::string DemoAsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
