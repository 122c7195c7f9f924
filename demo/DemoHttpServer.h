#pragma once
// The HTTP server under every demo service: cpp-httplib's, reading each connection
// through a stream that bounds what one request may send. cpp-httplib alone limits
// neither the header block (only single lines, and not all of them) nor a chunked
// body (its payload limit counts Content-Length only).
#include <httplib.h>

#include <cstddef>

// The request line and header lines together; more answers 431.
inline constexpr std::size_t DemoMaxRequestHeaderBytes = 64 * 1024;
// The body, however framed; more answers 413. No request of the client comes near.
inline constexpr std::size_t DemoMaxRequestBodyBytes = 1 << 20;

class TDemoHttpServer : public httplib::Server {
public:
    TDemoHttpServer();

private:
    bool process_and_close_socket(socket_t sock) override;
};
