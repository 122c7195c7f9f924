#include "http/HttpCli.h"

#include "http/HttpRequest.h"
#include "http/HttpResponseParser.h"
#include "http/HttpUrl.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {
constexpr std::size_t TransferBlockSize = 64 * 1024;

// Only the scheme check fails with 501, and only a close before any status line
// leaves no status; every other failure reads as 404.
std::int32_t StatusForFailure(std::uint16_t errorCode) {
    if (errorCode == httperrNoStatusCode)
        return 0;
    if (errorCode == 501)
        return 501;
    return 404;
}

bool SameHostNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}
}  // namespace

THttpCli::THttpCli() = default;

THttpCli::~THttpCli() = default;

void THttpCli::Get() { DoRequest(false); }

void THttpCli::Post() { DoRequest(true); }

void THttpCli::Abort() {
    std::lock_guard<std::mutex> lock(FBusyLock);
    if (FBusy) {
        FTransport.Wake();
        return;
    }
    FTransport.Close();
    FStatusCode = 200;
    FReasonPhrase = u"OK";
}

void THttpCli::DoRequest(bool post) {
    {
        std::lock_guard<std::mutex> lock(FBusyLock);
        if (FBusy)
            throw EHttpException("HTTP component " + Utf16ToUtf8(Name) + " is busy", httperrBusy);
        FBusy = true;
        FTransport.ClearWake();
    }
    struct TIdleAgain {
        THttpCli& Client;
        ~TIdleAgain() {
            std::lock_guard<std::mutex> lock(Client.FBusyLock);
            Client.FBusy = false;
        }
    } idleAgain{*this};

    if (post && !SendStream)
        throw EHttpException("HTTP component has nothing to post or put", httperrNoData);

    FStatusCode = 0;
    FReasonPhrase.clear();
    FContentType.clear();
    FContentLength = -1;
    FLocation.clear();
    FRcvdHeader.clear();
    try {
        FTransport.StartClock(Timeout);
        RunRequestWithinMemory(post);
    } catch (const EHttpException& e) {
        FTransport.Close();
        FStatusCode = StatusForFailure(e.ErrorCode);
        FReasonPhrase = Utf8ToUtf16(e.what());
        throw;
    } catch (...) {
        // The caller's stream refused the body: the connection's place in the response is lost.
        FTransport.Close();
        throw;
    }
    if (FStatusCode >= 400 && FStatusCode != 401 && FStatusCode != 407)
        throw EHttpException(Utf16ToUtf8(FReasonPhrase), static_cast<std::uint16_t>(FStatusCode));
}

// Callers catch EHttpException only: memory running out (a body too big for the
// caller's stream) is one more failure of the call, not the end of the program.
void THttpCli::RunRequestWithinMemory(bool post) {
    try {
        RunRequest(post);
    } catch (const std::bad_alloc&) {
        throw EHttpException("HTTP component ran out of memory", httperrOutOfMemory);
    } catch (const std::length_error&) {
        throw EHttpException("HTTP component ran out of memory", httperrOutOfMemory);
    }
}

void THttpCli::RunRequest(bool post) {
    THttpTarget target = SplitHttpUrl(ToWireText(URL));
    std::string method = post ? "POST" : "GET";
    std::int64_t bodyBytes = post ? std::max<std::int64_t>(0, SendStream->Size() - SendStream->Position()) : -1;
    const bool request11 = RequestVer == u"1.1";
    // The Cookie value belongs to the server of the address the caller set, not to
    // wherever a relocation leads.
    const THttpTarget cookieServer = target;
    std::int32_t relocations = 0;
    for (;;) {
        const bool sendCookie = SameHostNoCase(target.Host, cookieServer.Host) && target.Port == cookieServer.Port;
        const std::string request = FormatHttpRequest(*this, method, target, bodyBytes, sendCookie);
        const std::int64_t startSize = RcvdStream ? RcvdStream->Size() : 0;
        const std::int64_t startPosition = RcvdStream ? RcvdStream->Position() : 0;
        bool firstBytes = true;
        THttpResponseParser parser(request11, MaxBodySize, [&](const char* data, std::size_t count) {
            if (!RcvdStream)
                return;
            if (firstBytes) {
                firstBytes = false;
                ReserveForBody(parser.Info());
            }
            RcvdStream->WriteBuffer(data, count);
        });
        Exchange(target, request, bodyBytes, parser);
        TakeResults(parser, target);

        const THttpResponseInfo& info = parser.Info();
        if (!FollowRelocation || !info.HasLocation)
            return;
        if (++relocations > LocationChangeMaxCount)
            return;
        // Only the last response's body is the caller's.
        if (RcvdStream) {
            RcvdStream->SetSize(startSize);
            RcvdStream->SetPosition(startPosition);
        }
        const THttpTarget next = ResolveLocation(target, info.Location);
        if (!next.SameServer(target))
            FTransport.Close();
        target = next;
        method = "GET";
        bodyBytes = -1;
    }
}

// A memory stream that grows by doubling would hold up to one and a half bodies at
// once; with the length announced it is allocated once. The announcement is the
// server's word only: it counts when it frames the body (chunking wins over it) and
// stays within MaxBodySize, which the body itself cannot pass either.
void THttpCli::ReserveForBody(const THttpResponseInfo& info) {
    auto* memory = dynamic_cast<TMemoryStream*>(RcvdStream);
    if (!memory || info.Chunked || info.ContentLength <= 0 || info.ContentLength > MaxBodySize)
        return;
    memory->Data().reserve(static_cast<std::size_t>(memory->Position() + info.ContentLength));
}

void THttpCli::OpenConnection(const THttpTarget& target) {
    FTransport.Close();
    const std::vector<TSocketAddress> addresses = FTransport.Resolve(target.Host);
    if (target.Scheme != "http")
        throw EHttpException("Protocol \"" + target.Scheme + "\" not implemented", 501);
    FTransport.Connect(addresses, target.Port);
    FConnectedScheme = target.Scheme;
    FConnectedHost = target.Host;
    FConnectedPort = target.Port;
}

void THttpCli::Exchange(const THttpTarget& target, const std::string& request, std::int64_t bodyBytes,
                        THttpResponseParser& parser) {
    const bool reused = FTransport.IsOpen() && FConnectedScheme == target.Scheme &&
                        FConnectedHost == target.Host && FConnectedPort == target.Port;
    if (!reused)
        OpenConnection(target);

    std::vector<char> buffer(TransferBlockSize);
    const auto sendAndReceive = [&] {
        if (bodyBytes > 0 && bodyBytes <= static_cast<std::int64_t>(TransferBlockSize)) {
            std::string whole = request;
            whole.resize(request.size() + static_cast<std::size_t>(bodyBytes));
            SendStream->ReadBuffer(whole.data() + request.size(), static_cast<std::size_t>(bodyBytes));
            FTransport.Send(whole.data(), whole.size());
        } else {
            FTransport.Send(request.data(), request.size());
            for (std::int64_t left = std::max<std::int64_t>(bodyBytes, 0); left > 0;) {
                const std::size_t block = static_cast<std::size_t>(
                    std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
                SendStream->ReadBuffer(buffer.data(), block);
                FTransport.Send(buffer.data(), block);
                left -= static_cast<std::int64_t>(block);
            }
        }
        bool reusable = true;
        while (!parser.Done()) {
            const std::size_t received = FTransport.Receive(buffer.data(), buffer.size());
            if (received == 0) {
                parser.FeedEof();
                reusable = false;
            } else if (parser.Feed(buffer.data(), received) < received) {
                // Bytes beyond the response: the connection no longer lines up with requests.
                reusable = false;
            }
        }
        if (!reusable || !parser.Info().KeepAlive)
            FTransport.Close();
    };

    try {
        sendAndReceive();
    } catch (const EHttpException& e) {
        // A connection kept open since an earlier response may have been closed by the
        // server in the meantime; a GET that got no byte back is then sent once more.
        const bool staleConnection = reused && bodyBytes < 0 && !parser.Started() &&
                                     e.ErrorCode != httperrAborted && e.ErrorCode != httperrCustomTimeOut;
        if (!staleConnection)
            throw;
        OpenConnection(target);
        sendAndReceive();
    }
}

void THttpCli::TakeResults(const THttpResponseParser& parser, const THttpTarget& target) {
    const THttpResponseInfo& info = parser.Info();
    FStatusCode = info.StatusCode;
    FReasonPhrase = FromWireText(info.ReasonPhrase);
    FContentType = FromWireText(info.ContentType);
    FContentLength = info.ContentLength;
    FRcvdHeader.clear();
    for (const std::string& headerLine : info.HeaderLines)
        FRcvdHeader.push_back(FromWireText(headerLine));
    if (info.HasLocation)
        FLocation = FromWireText(ResolveLocation(target, info.Location).Compose());
}
