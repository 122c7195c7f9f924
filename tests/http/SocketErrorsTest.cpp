/*
 * Checks how POSIX errno values and getaddrinfo failure codes are turned into WinSock error
 * numbers, and which description text each number gets. A number with no counterpart passes
 * through unchanged and is described as no WinSock error, as is any other number outside the
 * table.
 */
#include "http/SocketErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

namespace {
TEST(SocketErrors, ErrnoMapsToWinSockNumbersAndTexts) {
    const std::tuple<int, int, const char*> cases[] = {
        {ECONNREFUSED, 10061, "Connection refused"},
        {ETIMEDOUT, 10060, "Connection timed out"},
        {ECONNRESET, 10054, "Connection reset by peer"},
        {ENETUNREACH, 10051, "Network is unreachable"},
        {EHOSTUNREACH, 10065, "No route to host"},
        {EADDRINUSE, 10048, "Address already in use"},
        {EINVAL, 10022, "Invalid argument"},
        {EPIPE, 10058, "Can't send after socket shutdown"},
        {EMFILE, 10024, "Too many open files"},
        {0, 0, "No Error"},
    };
    // Each row is checked in both steps: the errno becomes the number, and the number yields the
    // text. The last row shows that 0 maps to 0 and reads "No Error".
    for (const auto& [errnoValue, code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(WinSockErrorFromErrno(errnoValue), code);
        EXPECT_EQ(WSocketErrorDesc(code), text);
    }
    // No counterpart: the platform's own number, which is no WinSock error.
    EXPECT_EQ(WinSockErrorFromErrno(EXDEV), EXDEV);
    EXPECT_EQ(WSocketErrorDesc(EXDEV), "Not a WinSock error");
    EXPECT_EQ(WSocketErrorDesc(10000), "Not a WinSock error");
}

TEST(SocketErrors, ResolverFailures) {
    EXPECT_EQ(WinSockErrorFromResolver(EAI_NONAME, 0), 11001);
    EXPECT_EQ(WSocketErrorDesc(11001), "Host not found");
    EXPECT_EQ(WinSockErrorFromResolver(EAI_AGAIN, 0), 11002);
    EXPECT_EQ(WinSockErrorFromResolver(EAI_FAIL, 0), 11003);
    EXPECT_EQ(WinSockErrorFromResolver(EAI_NODATA, 0), 11004);
    EXPECT_EQ(WSocketErrorDesc(11004), "No Data");
    // With EAI_SYSTEM the result comes from the errno passed as the second argument; here ENOBUFS
    // gives 10055 rather than a resolver number.
    EXPECT_EQ(WinSockErrorFromResolver(EAI_SYSTEM, ENOBUFS), 10055);
}
}  // namespace
