/*
 * Splits URL text into the THttpTarget parts a request uses, and resolves a Location header
 * against the current target. SplitHttpUrl peels off scheme, authority and path in that order,
 * then user info, then port. The scheme defaults to http and the port to 80. ResolveLocation
 * handles absolute, scheme-relative, root-relative and relative references, copying the current
 * target for the last two. Fragments are dropped wherever a path is formed.
 */
#include "http/HttpUrl.h"

#include <algorithm>

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return LowerAscii(c); });
    return result;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == prefix;
}

// A fragment is the client's business and never goes to a server.
std::string_view WithoutFragment(std::string_view text) {
    // find gives npos when there is no '#', and min turns that into the whole text.
    return text.substr(0, std::min(text.find('#'), text.size()));
}

// "?x=1" alone would make a request line without a path.
std::string NormalisePath(std::string_view path) {
    path = WithoutFragment(path);
    if (path.empty())
        return "/";
    std::string result;
    // "?x=1" becomes "/?x=1" and "a#b" becomes "/a".
    if (path.front() != '/')
        result = "/";
    return result.append(path);
}
}  // namespace

std::string THttpTarget::Compose() const {
    std::string result = Scheme + "://" + Host;
    // Matches SplitHttpUrl's default, so a target on port 80 composes without ":80".
    if (Port != "80")
        result += ":" + Port;
    return result + Path;
}

THttpTarget SplitHttpUrl(std::string_view url) {
    THttpTarget target;
    std::string_view rest = url;
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string_view::npos && url.find_first_of("/?#") > schemeEnd) {
        target.Scheme = LowerAscii(url.substr(0, schemeEnd));
        rest = url.substr(schemeEnd + 3);
    } else {
        target.Scheme = "http";
        if (rest.starts_with("//"))
            rest.remove_prefix(2);
    }

    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    target.Path = NormalisePath(rest.substr(authorityEnd));

    // rfind takes the last '@', so an '@' in the password stays in the user info; user and
    // password split at the first ':'.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        target.User = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            target.Password = std::string(userInfo.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }

    std::size_t portColon = std::string_view::npos;
    // A bracketed host keeps its colons, and only a ':' right after ']' starts the port.
    // "[::1]:8080" gives host "[::1]" and port "8080".
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            portColon = close + 1;
    } else {
        portColon = authority.rfind(':');
    }
    target.Host = std::string(authority.substr(0, portColon));
    if (portColon != std::string_view::npos)
        target.Port = std::string(authority.substr(portColon + 1));
    // An empty port, as in "host:", also becomes "80".
    if (target.Port.empty())
        target.Port = "80";
    return target;
}

THttpTarget ResolveLocation(const THttpTarget& current, std::string_view location) {
    std::string absolute;
    if (location.starts_with("//")) {
        // "//other/x" takes the current scheme. The named string keeps the text that location now
        // views alive.
        absolute = current.Scheme + ":" + std::string(location);
        location = absolute;
    }
    if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://"))
        return SplitHttpUrl(location);

    THttpTarget target = current;
    if (location.starts_with("/")) {
        target.Path = NormalisePath(location);
        return target;
    }
    // For a relative reference, the query is cut and the path kept up to its last '/' or ':'.
    // Current path "/a/b?q" with "c" gives "/a/c".
    const std::string_view path = std::string_view(current.Path).substr(0, current.Path.find('?'));
    const std::size_t lastSeparator = path.find_last_of("/:");
    const std::string_view directory =
        lastSeparator == std::string_view::npos ? std::string_view("/") : path.substr(0, lastSeparator + 1);
    target.Path = NormalisePath(std::string(directory) + std::string(WithoutFragment(location)));
    return target;
}
