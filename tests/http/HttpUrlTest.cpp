#include "http/HttpUrl.h"

#include <gtest/gtest.h>

namespace {
struct TSplitCase {
    const char* Url;
    const char* Scheme;
    const char* User;
    const char* Password;
    const char* Host;
    const char* Port;
    const char* Path;
};

TEST(HttpUrl, Split) {
    const TSplitCase cases[] = {
        {"http://site.example/s.php?w=abc&order=0&page=2", "http", "", "", "site.example", "80",
         "/s.php?w=abc&order=0&page=2"},
        {"http://site.example:8080", "http", "", "", "site.example", "8080", "/"},
        {"http://site.example?q=1", "http", "", "", "site.example", "80", "/?q=1"},
        {"HTTP://user:secret@site.example:81/a/b#frag", "http", "user", "secret", "site.example", "81", "/a/b"},
        {"https://site.example/x", "https", "", "", "site.example", "80", "/x"},
        {"site.example/no-scheme", "http", "", "", "site.example", "80", "/no-scheme"},
        {"http://[::1]:8081/v6", "http", "", "", "[::1]", "8081", "/v6"},
        {"http://[::1]/v6", "http", "", "", "[::1]", "80", "/v6"},
        {"http://host:/empty-port", "http", "", "", "host", "80", "/empty-port"},
        {"http://a@b@host/at", "http", "a@b", "", "host", "80", "/at"},
    };
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.Url);
        const THttpTarget target = SplitHttpUrl(c.Url);
        EXPECT_EQ(target.Scheme, c.Scheme);
        EXPECT_EQ(target.User, c.User);
        EXPECT_EQ(target.Password, c.Password);
        EXPECT_EQ(target.Host, c.Host);
        EXPECT_EQ(target.Port, c.Port);
        EXPECT_EQ(target.Path, c.Path);
    }
}

TEST(HttpUrl, ResolveLocation) {
    const THttpTarget current = SplitHttpUrl("http://site.example:8080/a/b.php?x=1/y");
    const std::pair<const char*, const char*> cases[] = {
        {"next.php", "http://site.example:8080/a/next.php"},
        {"/new", "http://site.example:8080/new"},
        {"/new#part", "http://site.example:8080/new"},
        {"//other.example/p", "http://other.example/p"},
        {"//other.example:90/p", "http://other.example:90/p"},
        {"http://other.example", "http://other.example/"},
        {"Https://secure.example/s", "https://secure.example/s"},
        {"?page=2", "http://site.example:8080/a/?page=2"},
        {"ftp://elsewhere/f", "http://site.example:8080/a/ftp://elsewhere/f"},
    };
    for (const auto& [location, expected] : cases) {
        SCOPED_TRACE(location);
        EXPECT_EQ(ResolveLocation(current, location).Compose(), expected);
    }
    // The directory ends at the last "/" or ":" before the query.
    EXPECT_EQ(ResolveLocation(SplitHttpUrl("http://h/a:b?c/d"), "n").Path, "/a:n");
    EXPECT_EQ(ResolveLocation(SplitHttpUrl("http://h/"), "n").Path, "/n");
}
}  // namespace
