/*
 * Reads, from the user's aMule folder, where a running aMule listens for External Connections, and
 * turns such settings back into remote.conf text. ReadEcSettings asks FromRemoteConf first and
 * FromAmuleConf only when that fails. Each reader returns settings only when both the password
 * hash and the port pass their checks, and otherwise fills in its own reason. When both fail, the
 * two reasons are joined into one message.
 */
#include "download/AmuleConfig.h"

#include "platform/Files.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>

namespace {
// Used when the file names no port; a port the file does name is checked by IsUsablePort instead.
constexpr int DefaultEcPort = 4712;
constexpr const char* DefaultEcHost = "localhost";

// amulecmd takes a hash of 32 zeros, like a missing one, as no password and asks for one
// on standard input, where it would swallow the first link.
bool IsUsablePasswordHash(const std::string& hash) {
    // A text of 31 or 33 characters, or one holding any character outside 0-9, a-f and A-F, is
    // refused as well.
    return hash.size() == 32 &&
           std::all_of(hash.begin(), hash.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
           hash.find_first_not_of('0') != std::string::npos;
}

// ReadInteger yields an int, so a negative port from the file is refused here along with 0 and
// anything above 65535.
bool IsUsablePort(int port) { return port > 0 && port <= 65535; }

// aMule's EC address is where it listens; an empty or wildcard one is reached locally.
std::string ReachableHost(const std::string& listenAddress) {
    if (listenAddress.empty() || listenAddress == "0.0.0.0" || listenAddress == "::") return DefaultEcHost;
    return listenAddress;
}

std::optional<TEcSettings> FromRemoteConf(const std::string& path, std::string& reason) {
    if (!FileExists(path)) {
        reason = "there is no " + path;
        return std::nullopt;
    }
    const TIniFile file(path);
    TEcSettings settings;
    settings.Host = file.ReadString("EC", "Host", "");
    if (settings.Host.empty()) settings.Host = DefaultEcHost;
    settings.Port = file.ReadInteger("EC", "Port", DefaultEcPort);
    settings.PasswordHash = file.ReadString("EC", "Password", "");
    settings.Source = path;
    // The password is checked before the port, so a file that fails both reports the missing
    // password.
    if (!IsUsablePasswordHash(settings.PasswordHash)) {
        reason = path + " holds no password";
        return std::nullopt;
    }
    if (!IsUsablePort(settings.Port)) {
        reason = path + " names no valid port";
        return std::nullopt;
    }
    return settings;
}

std::optional<TEcSettings> FromAmuleConf(const std::string& path, std::string& reason) {
    if (!FileExists(path)) {
        reason = "there is no " + path;
        return std::nullopt;
    }
    const TIniFile file(path);
    // Only the value 1 turns External Connections on; a missing key reads 0 and is refused.
    if (file.ReadInteger("ExternalConnect", "AcceptExternalConnections", 0) != 1) {
        reason = path + " does not accept external connections";
        return std::nullopt;
    }
    TEcSettings settings;
    settings.Host = ReachableHost(file.ReadString("ExternalConnect", "ECAddress", ""));
    settings.Port = file.ReadInteger("ExternalConnect", "ECPort", DefaultEcPort);
    settings.PasswordHash = file.ReadString("ExternalConnect", "ECPassword", "");
    settings.Source = path;
    if (!IsUsablePasswordHash(settings.PasswordHash)) {
        reason = path + " holds no EC password";
        return std::nullopt;
    }
    if (!IsUsablePort(settings.Port)) {
        reason = path + " names no valid EC port";
        return std::nullopt;
    }
    return settings;
}
}  // namespace

std::optional<TEcSettings> ReadEcSettings(const std::string& folder, std::string& reason) {
    std::string remoteReason;
    // Usable remote.conf settings win even when amule.conf would also do.
    if (auto settings = FromRemoteConf(folder + "remote.conf", remoteReason)) return settings;
    std::string amuleReason;
    if (auto settings = FromAmuleConf(folder + "amule.conf", amuleReason)) return settings;
    // With a folder F/ that holds neither file, the message reads: External Connections are not
    // set up (there is no F/remote.conf, and there is no F/amule.conf).
    reason = "External Connections are not set up (" + remoteReason + ", and " + amuleReason + ")";
    return std::nullopt;
}

// The section and keys written here are the ones FromRemoteConf reads.
std::string RemoteConfText(const TEcSettings& settings) {
    return "Locale=\n[EC]\nHost=" + settings.Host + "\nPort=" + std::to_string(settings.Port) +
           "\nPassword=" + settings.PasswordHash + "\n";
}
