#pragma once
// Plain Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for stored values.
#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);
// Never fails: groups of four from the start, a trailing incomplete group ignored,
// padded groups in the middle decoded like any other, a character outside the
// alphabet read as 0.
std::string Base64Decode(std::string_view text);
