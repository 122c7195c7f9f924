#pragma once
// Reads one HTTP response from the bytes of a connection as they arrive, in pieces
// of any size: status line, header, then the body, which goes to a sink unchanged
// (chunk sizes removed). Raises EHttpException on what no sound response contains
// and on what would make a call endless or unbounded (see the limits below).
#include "http/HttpException.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct THttpResponseInfo {
    std::string Version;          // the three characters after "HTTP/"
    std::int32_t StatusCode = 0;
    std::string ReasonPhrase;     // control characters (a bare CR, ...) left out
    std::string ContentType;      // lower case
    std::int64_t ContentLength = -1;
    bool Chunked = false;
    bool HasLocation = false;
    std::string Location;
    bool KeepAlive = false;       // the connection may carry the next request
    std::vector<std::string> HeaderLines;   // as received, without line ends
};

class THttpResponseParser {
public:
    static constexpr std::size_t MaxLineLength = 64 * 1024;
    static constexpr int MaxHeaderLines = 1000;
    using TBodySink = std::function<void(const char* data, std::size_t count)>;

    // `request11`: the request said HTTP/1.1 (status 100 is then skipped and the
    // connection stays open by default). A body past `maxBodySize` bytes fails.
    THttpResponseParser(bool request11, std::int64_t maxBodySize, TBodySink sink);

    // Takes bytes in arrival order; returns how many belong to this response (fewer
    // than `count` only once it is complete).
    std::size_t Feed(const char* data, std::size_t count);
    // The server closed the connection: ends a body read until close, else fails.
    void FeedEof();

    bool Done() const { return FState == TState::Done; }
    // Whether any byte of a response has arrived yet.
    bool Started() const { return FStarted; }
    const THttpResponseInfo& Info() const { return FInfo; }

private:
    enum class TState { StatusLine, Headers, Body, UntilClose, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done };

    bool TakeLine(const char* data, std::size_t count, std::size_t& used);
    std::size_t FeedStatusLine(const char* data, std::size_t count);
    void StartHtmlBody(bool lineComplete);
    void ParseStatusLine(std::string_view line);
    void ParseHeaderLine(std::string_view line);
    void EndOfHeader();
    void ParseChunkSize(std::string_view line);
    void CountHeaderLine();
    void Emit(const char* data, std::size_t count);

    bool FRequest11;
    std::int64_t FMaxBodySize;
    TBodySink FSink;
    TState FState = TState::StatusLine;
    bool FStarted = false;
    bool FSeenStatusLine = false;
    std::string FLine;              // the incomplete line so far, CR included
    int FHeaderLines = 0;
    std::int64_t FBodySize = 0;
    std::int64_t FRemaining = 0;    // of the body or of the current chunk
    std::string FConnectionValue;   // of "connection" or "proxy-connection", lower case
    THttpResponseInfo FInfo;
};
