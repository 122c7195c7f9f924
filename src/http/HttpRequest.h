#pragma once
// The bytes of a request header, and the conversion of header text to and from the
// wire (the ANSI code page).
#include "http/HttpCli.h"
#include "http/HttpUrl.h"

#include <cstdint>
#include <string>
#include <string_view>

std::string ToWireText(std::u16string_view text);
std::u16string FromWireText(std::string_view bytes);

// The request line and the header lines of `settings` in their fixed order, up to and
// including the empty line. `bodyBytes` is the Content-Length of a POST; `sendCookie`
// false leaves the Cookie line out (a relocation to another server). Raises
// EHttpException (httperrBadRequestText) when a value holds CR, LF or NUL.
std::string FormatHttpRequest(const THttpCli& settings, std::string_view method, const THttpTarget& target,
                              std::int64_t bodyBytes, bool sendCookie = true);
