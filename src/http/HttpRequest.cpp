/*
 * Builds the header text of an HTTP request from THttpCli settings and a target, and converts
 * header text between UTF-16 and single-byte wire text. ToWireText and FromWireText map each unit
 * directly when all of them are below 0x80, and hand anything else to the code page converter.
 * FormatHttpRequest appends lines in a fixed order through two local helpers. It records whether
 * any value held CR, LF or NUL and throws only once the whole text is built.
 */
#include "http/HttpRequest.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// "Sun, 06 Nov 1994 08:49:37": English names whatever the locale.
std::string HttpDate(std::time_t time) {
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    // gmtime_r yields UTC fields: tm_wday (0 to 6) and tm_mon (0 to 11) index the name tables
    // directly, and tm_year counts from 1900.
    gmtime_r(&time, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", Days[parts.tm_wday], parts.tm_mday,
                  Months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}
}  // namespace

// Header text is nearly always ASCII; the code page converter is kept for the rest.
std::string ToWireText(std::u16string_view text) {
    // Pure ASCII maps one unit to one byte, so u"GET" becomes the three bytes "GET" without
    // calling the converter.
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; }))
        return UnicodeToAnsi(text);
    return std::string(text.begin(), text.end());
}

std::u16string FromWireText(std::string_view bytes) {
    // The cast to unsigned char matters because plain char may be signed, and a byte of 0x80 or
    // more would then compare as negative.
    if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return AnsiToUnicode(bytes);
    return std::u16string(bytes.begin(), bytes.end());
}

std::string FormatHttpRequest(const THttpCli& settings, std::string_view method, const THttpTarget& target,
                              std::int64_t bodyBytes, bool sendCookie) {
    std::string request;
    request.reserve(512);
    bool unsafe = false;
    // Every header line passes through here. It only sets a flag rather than throwing, so all
    // lines are checked before the single throw at the end.
    const auto line = [&](std::string_view name, const std::string& value) {
        // The explicit length 3 keeps the NUL in the search set; building the view from the
        // literal alone would stop at the NUL.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            unsafe = true;
        request.append(name).append(value).append("\r\n");
    };
    // An empty setting produces no header line at all.
    const auto optionalLine = [&](std::string_view name, const std::u16string& value) {
        if (!value.empty())
            line(name, ToWireText(value));
    };
    // Content-Type and Content-Length are sent only for POST.
    const bool sendsBody = method == "POST";

    // The request line goes through line() as well, with method plus space as the name: "GET",
    // path "/a?b" and RequestVer u"1.1" give "GET /a?b HTTP/1.1".
    line(std::string(method) + " ", target.Path + " HTTP/" + ToWireText(settings.RequestVer));
    optionalLine("From: ", settings.Sender);
    optionalLine("Accept: ", settings.Accept);
    optionalLine("Referer: ", settings.Reference);
    optionalLine("Connection: ", settings.Connection);
    optionalLine("Accept-Language: ", settings.AcceptLanguage);
    if (sendsBody)
        optionalLine("Content-Type: ", settings.ContentTypePost);
    optionalLine("User-Agent: ", settings.Agent);
    // Port "80" is left out of Host; port "8080" gives "host:8080".
    line("Host: ", target.Port == "80" ? target.Host : target.Host + ":" + target.Port);
    if (settings.NoCache)
        line("Pragma: ", "no-cache");
    optionalLine("Proxy-Connection: ", settings.ProxyConnection);
    if (sendsBody)
        line("Content-Length: ", std::to_string(bodyBytes));
    if (settings.ModifiedSince)
        line("If-Modified-Since: ", HttpDate(*settings.ModifiedSince) + " GMT");
    if (sendCookie)
        optionalLine("Cookie: ", settings.Cookie);
    // Either bound alone makes an open range: begin "100" with an empty end yields "bytes=100-".
    if (!settings.ContentRangeBegin.empty() || !settings.ContentRangeEnd.empty())
        line("Range: bytes=", ToWireText(settings.ContentRangeBegin) + "-" + ToWireText(settings.ContentRangeEnd));
    // The empty line ends the header; any body is not part of this text.
    request.append("\r\n");
    if (unsafe)
        throw EHttpException("HTTP request text contains a line break", httperrBadRequestText);
    return request;
}

