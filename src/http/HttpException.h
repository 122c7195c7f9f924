#pragma once
// The one error THttpCli raises, and the numbers it carries in ErrorCode besides the
// WinSock numbers (10004...11004) and the response's own status (400 and up).
#include "platform/Exception.h"

#include <cstdint>
#include <string>

class EHttpException : public Exception {
public:
    EHttpException(const std::string& msg, std::uint16_t errCode) : Exception(msg), ErrorCode(errCode) {}
    std::uint16_t ErrorCode;
};

constexpr std::uint16_t httperrBusy = 1;              // a call while the client is still busy
constexpr std::uint16_t httperrNoData = 2;            // Post without a SendStream
constexpr std::uint16_t httperrAborted = 3;           // Abort() during a call
constexpr std::uint16_t httperrCustomTimeOut = 8;     // no activity for Timeout seconds
constexpr std::uint16_t httperrNoStatusCode = 9;      // closed before any status line
// Defences against servers that would otherwise exhaust memory or feed a call forever.
constexpr std::uint16_t httperrLineTooLong = 10;      // a status, header or chunk line over 64 KiB
constexpr std::uint16_t httperrTooManyHeaders = 11;   // more than 1,000 header lines
constexpr std::uint16_t httperrBadChunk = 12;         // a chunk size that is not hexadecimal or overflows
constexpr std::uint16_t httperrBodyTooLarge = 13;     // a body past THttpCli::MaxBodySize
// A response cut short: closed inside the header, before Content-Length bytes or
// before the last chunk. Reporting it as success would hand back a partial body.
constexpr std::uint16_t httperrTruncated = 14;
// CR, LF or NUL in the address or a header value would split the request.
constexpr std::uint16_t httperrBadRequestText = 15;
// Memory ran out during the call (a body too big for the caller's stream, most likely).
constexpr std::uint16_t httperrOutOfMemory = 16;
