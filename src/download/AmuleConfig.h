#pragma once
// Where a running aMule listens for External Connections (EC), as the user's aMule
// folder tells: amulecmd's own remote.conf, else aMule's amule.conf.
#include <optional>
#include <string>

struct TEcSettings {
    std::string Host;
    int Port = 0;
    // The MD5 of the password in 32 hexadecimal digits, as aMule stores it. Never shown.
    std::string PasswordHash;
    // The file the settings were read from, for messages.
    std::string Source;
};

// The settings of `folder` (a path ending in "/"): remote.conf, section "EC", when it
// holds a password; else amule.conf, section "ExternalConnect", when it accepts external
// connections and holds a password. Without usable settings the result is empty and
// `reason` says what is missing.
std::optional<TEcSettings> ReadEcSettings(const std::string& folder, std::string& reason);

// A remote.conf that gives amulecmd these settings, so the password travels neither on
// a command line nor through standard input.
std::string RemoteConfText(const TEcSettings& settings);
