/*
 * Parses one HTTP response incrementally as a state machine. Feed dispatches on FState: line-based
 * states gather bytes in FLine through TakeLine, and body states pass bytes through Emit to the
 * sink, counting them against FMaxBodySize. The status line leads to Headers. The empty line after
 * the headers calls EndOfHeader, which picks Body, ChunkSize, UntilClose or Done from what was
 * collected. Chunked bodies cycle through ChunkSize, ChunkData and ChunkDataEnd until a zero size
 * leads to Trailers. FeedEof must be called when the connection closes, either to finish a body
 * read until close or to report truncation.
 */
#include "http/HttpResponseParser.h"

#include <cstring>
#include <limits>

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (LowerAscii(text[i]) != lowerPrefix[i])
            return false;
    return true;
}

bool IsHtmlStart(std::string_view line) {
    return StartsWithNoCase(line, "<html>") || StartsWithNoCase(line, "<!doctype");
}

// A value that is not a plain decimal number counts as no length.
std::int64_t ParseContentLength(std::string_view text) {
    if (text.empty())
        return -1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        // Checks value*10+d against the maximum before computing it. "12" gives 1 and then 12,
        // while "+5" or "1 2" return -1.
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10)
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The reason phrase travels into exception texts and from there into log lines: a
// bare CR or any other control character in it could forge a line there.
std::string WithoutControls(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Keeps bytes 0x20 and above except DEL, so bytes of multi-byte text survive while tabs are
    // dropped too.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            result += c;
    return result;
}

[[noreturn]] void Truncated() {
    throw EHttpException("HTTP connection closed before the end of the response", httperrTruncated);
}
}  // namespace

THttpResponseParser::THttpResponseParser(bool request11, std::int64_t maxBodySize, TBodySink sink)
    : FRequest11(request11), FMaxBodySize(maxBodySize), FSink(std::move(sink)) {}

// Collects bytes up to LF into FLine; true when the line is complete (the LF is used
// but not kept).
bool THttpResponseParser::TakeLine(const char* data, std::size_t count, std::size_t& used) {
    // memchr looks only in this piece. Without an LF all bytes are taken, and the line waits for
    // the next Feed.
    const void* lf = std::memchr(data, '\n', count);
    const std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : count;
    // The limit counts the partial line plus the new bytes, so a line split across many Feed calls
    // is still capped at MaxLineLength.
    if (FLine.size() + length > MaxLineLength)
        throw EHttpException("HTTP line longer than " + std::to_string(MaxLineLength) + " bytes",
                             httperrLineTooLong);
    FLine.append(data, length);
    // The LF is consumed but not stored: "ab\ncd" with an empty FLine leaves FLine "ab", sets used
    // to 3 and returns true.
    used = lf ? length + 1 : length;
    return lf != nullptr;
}

std::size_t THttpResponseParser::Feed(const char* data, std::size_t count) {
    if (count > 0)
        FStarted = true;
    std::size_t used = 0;
    // Stops at Done, so bytes after the end of this response stay unconsumed, and the return value
    // tells the caller where they start.
    while (used < count && FState != TState::Done) {
        const char* chunk = data + used;
        const std::size_t left = count - used;
        switch (FState) {
        case TState::StatusLine:
            used += FeedStatusLine(chunk, left);
            break;
        case TState::Body:
        case TState::ChunkData: {
            // Takes no more than the rest of the body or chunk: with FRemaining 10 and left 25 it
            // emits 10, and the other 15 go to the next state.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::int64_t>(FRemaining, static_cast<std::int64_t>(left)));
            Emit(chunk, n);
            used += n;
            FRemaining -= static_cast<std::int64_t>(n);
            if (FRemaining == 0)
                FState = FState == TState::Body ? TState::Done : TState::ChunkDataEnd;
            break;
        }
        case TState::UntilClose:
            Emit(chunk, left);
            used += left;
            break;
        case TState::Headers:
        case TState::ChunkSize:
        case TState::ChunkDataEnd:
        case TState::Trailers: {
            std::size_t n = 0;
            const bool complete = TakeLine(chunk, left, n);
            used += n;
            if (!complete)
                break;
            // The line is copied out and FLine cleared so the next line starts empty. WithoutCr
            // accepts lines ended by CRLF or by a bare LF.
            const std::string line = std::string(WithoutCr(FLine));
            FLine.clear();
            if (FState == TState::Headers) {
                if (line.empty()) {
                    EndOfHeader();
                } else {
                    CountHeaderLine();
                    ParseHeaderLine(line);
                }
            } else if (FState == TState::ChunkSize) {
                ParseChunkSize(line);
            } else if (FState == TState::ChunkDataEnd) {
                if (!line.empty())
                    throw EHttpException("HTTP chunk not followed by a line end", httperrBadChunk);
                FState = TState::ChunkSize;
            } else if (line.empty()) {
                FState = TState::Done;
            } else {
                // Trailer lines are only counted against MaxHeaderLines, never stored.
                CountHeaderLine();
            }
            break;
        }
        case TState::Done:
            break;
        }
    }
    return used;
}

std::size_t THttpResponseParser::FeedStatusLine(const char* data, std::size_t count) {
    std::size_t used = 0;
    const bool complete = TakeLine(data, count, used);
    // A page sent without status line and header can be recognised before its
    // first line ends (which may be the whole page).
    if (!FSeenStatusLine && (complete || FLine.size() >= 9) && IsHtmlStart(FLine)) {
        StartHtmlBody(complete);
        return used;
    }
    if (complete) {
        const std::string line = std::string(WithoutCr(FLine));
        FLine.clear();
        // A second status line only comes after a skipped 100 response, and it counts towards the
        // header line limit.
        if (FSeenStatusLine)
            CountHeaderLine();
        FSeenStatusLine = true;
        ParseStatusLine(line);
        FState = TState::Headers;
    }
    return used;
}

void THttpResponseParser::StartHtmlBody(bool lineComplete) {
    FInfo.StatusCode = 200;
    FInfo.ReasonPhrase = "OK";
    FInfo.ContentType = "text/html";
    FInfo.KeepAlive = false;
    FState = TState::UntilClose;
    // The first line, complete or not, becomes the first body data. Moving from FLine leaves it
    // unspecified, hence the clear().
    std::string firstBytes = std::move(FLine);
    FLine.clear();
    // Restores the LF that TakeLine consumed; any CR is still in the text, so the sink sees the
    // bytes as received.
    if (lineComplete)
        firstBytes += '\n';
    Emit(firstBytes.data(), firstBytes.size());
}

void THttpResponseParser::ParseStatusLine(std::string_view line) {
    // "HTTP/1.1 200 OK" gives Version "1.1".
    if (line.starts_with("HTTP/"))
        FInfo.Version = std::string(line.substr(5, 3));
    // Scanning starts at index 9, just past "HTTP/1.1 ", and reads the first digit run, up to
    // three characters, as the code. "HTTP/1.1 404 Not Found" gives 404, with the reason taken
    // from index 13: "Not Found".
    for (std::size_t i = 9; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9')
            continue;
        const std::string_view code = line.substr(i, 3);
        for (char c : code) {
            if (c < '0' || c > '9')
                break;
            FInfo.StatusCode = FInfo.StatusCode * 10 + (c - '0');
        }
        // With nothing after the code, as in "HTTP/1.1 200", ReasonPhrase stays empty.
        if (i + 4 <= line.size())
            FInfo.ReasonPhrase = WithoutControls(line.substr(i + 4));
        break;
    }
}

void THttpResponseParser::CountHeaderLine() {
    if (++FHeaderLines > MaxHeaderLines)
        throw EHttpException("HTTP header longer than " + std::to_string(MaxHeaderLines) + " lines",
                             httperrTooManyHeaders);
}

void THttpResponseParser::ParseHeaderLine(std::string_view line) {
    // Every line is kept as received, including lines without a colon, which are otherwise
    // ignored.
    FInfo.HeaderLines.emplace_back(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string name = LowerAscii(line.substr(0, colon));
    // Only leading spaces are stripped here; the fields that need it trim both ends.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);

    if (name == "content-type") {
        // A repeated field overwrites the earlier value, so the last occurrence wins.
        FInfo.ContentType = LowerAscii(value);
    } else if (name == "content-length") {
        FInfo.ContentLength = ParseContentLength(Trim(value));
    } else if (name == "transfer-encoding") {
        FInfo.Chunked = LowerAscii(Trim(value)) == "chunked";
    } else if (name == "connection" || name == "proxy-connection") {
        // Connection and Proxy-Connection share one slot; whichever comes last decides keep-alive
        // in EndOfHeader.
        FConnectionValue = LowerAscii(Trim(value));
    } else if (name == "location") {
        FInfo.HasLocation = true;
        FInfo.Location = std::string(Trim(value));
    }
}

void THttpResponseParser::EndOfHeader() {
    // For an HTTP/1.1 request, an interim 100 response is discarded along with its stored header
    // lines, and parsing restarts at the status line. FHeaderLines is not reset, so its lines
    // still count.
    if (FRequest11 && FInfo.StatusCode == 100) {
        FInfo = THttpResponseInfo();
        FConnectionValue.clear();
        FState = TState::StatusLine;
        return;
    }

    // Keep-alive by default needs both request and reply at 1.1. An exact "keep-alive" or "close"
    // token overrides this, so a 1.0 reply with Connection: keep-alive stays open.
    FInfo.KeepAlive = FRequest11 && FInfo.Version == "1.1";
    if (FConnectionValue == "keep-alive")
        FInfo.KeepAlive = true;
    else if (FConnectionValue == "close")
        FInfo.KeepAlive = false;

    const std::int32_t status = FInfo.StatusCode;
    // Chunked wins over Content-Length. Next come a declared length, then statuses that carry no
    // body. Otherwise the body runs until the server closes, which rules out reusing the
    // connection.
    if (FInfo.Chunked) {
        FState = TState::ChunkSize;
    } else if (FInfo.ContentLength == 0) {
        FState = TState::Done;
    } else if (FInfo.ContentLength > 0) {
        // A declared length over the limit fails before any body byte is read.
        if (FInfo.ContentLength > FMaxBodySize)
            throw EHttpException("HTTP body larger than " + std::to_string(FMaxBodySize) + " bytes",
                                 httperrBodyTooLarge);
        FRemaining = FInfo.ContentLength;
        FState = TState::Body;
    } else if (status < 200 || status == 204 || status == 301 || status == 302 || status == 304) {
        FState = TState::Done;
    } else {
        FState = TState::UntilClose;
        FInfo.KeepAlive = false;
    }
}

void THttpResponseParser::ParseChunkSize(std::string_view line) {
    line = Trim(line);
    std::int64_t size = 0;
    std::size_t digits = 0;
    // Reads hex digits up to the first other character: "1A;name=x" gives 26, and the rest
    // ";name=x" is accepted as an extension. No digits, or other text after them, is refused.
    for (; digits < line.size(); ++digits) {
        const char c = LowerAscii(line[digits]);
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else
            break;
        // A size above max>>4 would lose its high bits when shifted, so such a line is refused.
        if (size > (std::numeric_limits<std::int64_t>::max() >> 4))
            throw EHttpException("HTTP chunk size overflows", httperrBadChunk);
        size = (size << 4) | value;
    }
    const std::string_view rest = Trim(line.substr(digits));
    if (digits == 0 || !(rest.empty() || rest.front() == ';'))
        throw EHttpException("HTTP chunk size is not hexadecimal", httperrBadChunk);
    // Size 0 marks the last chunk; trailer lines may follow up to an empty line.
    if (size == 0) {
        FState = TState::Trailers;
        return;
    }
    // Checked against what remains of the limit, so the total of all chunks is bounded, not each
    // chunk alone.
    if (size > FMaxBodySize - FBodySize)
        throw EHttpException("HTTP body larger than " + std::to_string(FMaxBodySize) + " bytes",
                             httperrBodyTooLarge);
    FRemaining = size;
    FState = TState::ChunkData;
}

void THttpResponseParser::Emit(const char* data, std::size_t count) {
    // Written as a subtraction so that FBodySize + count cannot overflow. The HTML fallback and
    // until-close bodies pass this check too.
    if (static_cast<std::int64_t>(count) > FMaxBodySize - FBodySize)
        throw EHttpException("HTTP body larger than " + std::to_string(FMaxBodySize) + " bytes",
                             httperrBodyTooLarge);
    FBodySize += static_cast<std::int64_t>(count);
    if (count > 0)
        FSink(data, count);
}

void THttpResponseParser::FeedEof() {
    switch (FState) {
    case TState::StatusLine:
        // The connection closed before the first line ended. A page shorter than nine bytes that
        // starts with "<html>" can only be recognised here.
        if (!FSeenStatusLine && IsHtmlStart(FLine)) {
            StartHtmlBody(false);
            FState = TState::Done;
            return;
        }
        // FSeenStatusLine with state StatusLine means a 100 response was skipped, so the close
        // cuts the response short.
        if (FSeenStatusLine)
            Truncated();
        throw EHttpException("HTTP no status code (connection closed prematurely)", httperrNoStatusCode);
    case TState::UntilClose:
    case TState::Trailers:   // the body is complete; only the final empty line is missing
        FState = TState::Done;
        return;
    case TState::Done:
        return;
    // Headers, a counted body, a chunk size or chunk data are all mid-response, so a close there
    // is truncation.
    default:
        Truncated();
    }
}
