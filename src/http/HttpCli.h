#pragma once
// THttpCli: the blocking HTTP/1.0 client every worker uses. Set the properties, call
// Get or Post on the thread that owns the client; the call returns when the response
// is complete (relocations followed) and raises EHttpException on every failure.
// Text properties are sent as bytes of the ANSI code page.
#include "http/HttpException.h"
#include "http/HttpTransport.h"
#include "platform/Streams.h"

#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class THttpResponseParser;
struct THttpResponseInfo;
struct THttpTarget;

class THttpCli {
public:
    THttpCli();
    ~THttpCli();    // closes a connection kept open
    THttpCli(const THttpCli&) = delete;
    THttpCli& operator=(const THttpCli&) = delete;

    // What shapes a request. Empty text leaves its header line out.
    std::u16string Name;              // only named in the "busy" message
    std::u16string URL;               // http://[user:password@]host[:port]/path?query
    std::u16string Reference;         // "Referer: "
    std::u16string Agent = u"Mozilla/4.0 (compatible; Tallowfen)";   // "User-Agent: "
    std::u16string Accept = u"image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    std::u16string ContentTypePost = u"application/x-www-form-urlencoded";   // of a POST
    std::u16string RequestVer = u"1.0";
    std::u16string Sender;            // "From: "
    std::u16string Connection;        // "Connection: "
    std::u16string AcceptLanguage;    // "Accept-Language: "
    bool NoCache = false;             // "Pragma: no-cache"
    std::u16string ProxyConnection;   // "Proxy-Connection: "
    std::optional<std::time_t> ModifiedSince;   // "If-Modified-Since: <date> GMT"
    std::u16string Cookie;            // "Cookie: ", only to the host and port of URL
    std::u16string ContentRangeBegin; // "Range: bytes=<begin>-<end>" when either is set
    std::u16string ContentRangeEnd;
    bool FollowRelocation = true;
    std::int32_t LocationChangeMaxCount = 5;   // relocations followed per call at most
    std::uint32_t Timeout = 30;       // seconds without any byte sent or received; 0 = none
    // The body of a POST: from its position to its end. Owned by the caller.
    TStream* SendStream = nullptr;
    // Receives the response body at its position; none discards it. Owned by the caller.
    TStream* RcvdStream = nullptr;
    // A response body past this many bytes fails the call with httperrBodyTooLarge
    // before more than this is written to RcvdStream (a download sets its own).
    std::int64_t MaxBodySize = 64 * 1024 * 1024;

    void Get();
    void Post();
    // With no call running: closes a connection kept open, StatusCode 200, "OK".
    // From another thread during a call: that call fails with "Connection aborted on
    // request". Reading the results while a call runs on another thread is not safe.
    void Abort();

    // The results of the last call, kept until the next one starts.
    std::int32_t StatusCode() const { return FStatusCode; }
    const std::u16string& ReasonPhrase() const { return FReasonPhrase; }
    const std::u16string& ContentType() const { return FContentType; }
    std::int64_t ContentLength() const { return FContentLength; }   // -1 when the response had none
    const std::u16string& Location() const { return FLocation; }   // the last relocation target
    const std::vector<std::u16string>& RcvdHeader() const { return FRcvdHeader; }   // header lines

private:
    void DoRequest(bool post);
    void RunRequestWithinMemory(bool post);
    void RunRequest(bool post);
    void Exchange(const THttpTarget& target, const std::string& request, std::int64_t bodyBytes,
                  THttpResponseParser& parser);
    void OpenConnection(const THttpTarget& target);
    void ReserveForBody(const THttpResponseInfo& info);
    void TakeResults(const THttpResponseParser& parser, const THttpTarget& target);

    THttpTransport FTransport;
    std::string FConnectedScheme, FConnectedHost, FConnectedPort;

    std::mutex FBusyLock;   // Abort from another thread against the start and end of a call
    bool FBusy = false;

    std::int32_t FStatusCode = 0;
    std::u16string FReasonPhrase;
    std::u16string FContentType;
    std::int64_t FContentLength = -1;
    std::u16string FLocation;
    std::vector<std::u16string> FRcvdHeader;
};

// Lends a client the streams of one call: the client points at them only while the
// loan lives, so it never keeps a stream that has gone out of scope, also when the
// call fails.
class THttpStreamLoan {
public:
    THttpStreamLoan(THttpCli& client, TStream* received, TStream* sent = nullptr) : FClient(client) {
        client.RcvdStream = received;
        client.SendStream = sent;
    }
    ~THttpStreamLoan() {
        FClient.RcvdStream = nullptr;
        FClient.SendStream = nullptr;
    }
    THttpStreamLoan(const THttpStreamLoan&) = delete;
    THttpStreamLoan& operator=(const THttpStreamLoan&) = delete;

private:
    THttpCli& FClient;
};

