#pragma once
// The update server: the description "/Update/Client.nu" and the package
// "/Update/Client.nup", a password-protected 7z archive followed by its version trailer.
#include <string>
#include <string_view>

namespace httplib { class Server; }
class TDemoState;

// Packs every file below `folder` with the `7z` command (item names stay readable
// without the password), then appends the trailer: the version text, its length as
// 4-byte little-endian, and the marker. Raises Exception when the folder is empty or
// missing, the password is empty, or 7z fails.
std::string BuildUpdatePackage(const std::string& folder, std::string_view versionText, const std::string& password);

// The archive with `versionText` appended in the trailer form the client reads.
std::string AppendVersionTrailer(std::string archive, std::string_view versionText);

// GET "/Update/Client.nu" and "/Update/Client.nup" on the update server.
void RegisterUpdateHandlers(httplib::Server& server, TDemoState& state);
