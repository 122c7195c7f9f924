#pragma once
// Socket and resolver failures in the Windows Sockets numbering the client reports,
// whatever the platform underneath calls them.
#include <string>

// The description of a WinSock error number; "Not a WinSock error" for any other.
std::string WSocketErrorDesc(int errorCode);
// The WinSock counterpart of an errno value, or the nearest one; an errno without any
// counterpart is returned as it is (its description is then "Not a WinSock error").
int WinSockErrorFromErrno(int errnoValue);
// The WinSock counterpart of a getaddrinfo() failure (11001 "Host not found", ...);
// EAI_SYSTEM is looked up through errno.
int WinSockErrorFromResolver(int gaiError, int errnoValue);
