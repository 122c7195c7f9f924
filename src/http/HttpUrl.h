#pragma once
// Splitting a request address and following a relocation from it. Everything here
// works on the bytes that go out on the wire (the ANSI form of the address).
#include <string>
#include <string_view>

struct THttpTarget {
    std::string Scheme;     // lower case; "http" when the address names none
    std::string User;       // before ":" in "user:password@"; never sent
    std::string Password;
    std::string Host;       // an IPv6 address keeps its brackets
    std::string Port;       // "80" when the address names none
    std::string Path;       // path and query, always starting with "/"; no fragment

    bool SameServer(const THttpTarget& other) const {
        return Scheme == other.Scheme && Host == other.Host && Port == other.Port;
    }
    // scheme://host[:port]path
    std::string Compose() const;
};

// Never fails: a malformed address gives parts that resolution or connection refuse.
THttpTarget SplitHttpUrl(std::string_view url);

// Where a "Location" value leads from `current`: "//..." takes the current scheme,
// "/..." keeps the server, "http://" and "https://" name a new one, anything else is
// relative to the directory of the current path (up to its last "/" or ":").
THttpTarget ResolveLocation(const THttpTarget& current, std::string_view location);
