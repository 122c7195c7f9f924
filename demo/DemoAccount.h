#pragma once
// The account and statistics service: "/Login" and "/Tongji".
#include <optional>
#include <string>
#include <string_view>

namespace httplib { class Server; }
class TDemoState;

inline constexpr std::string_view DemoLoginAccepted = R"({"LoginState":1})";
inline constexpr std::string_view DemoLoginRefused = R"({"LoginState":0})";

// The bytes behind one scrambled form value: the swap undone, the line breaks of the
// wrapped Base64 dropped, then Base64 decoded. Nothing when the value is no Base64.
std::optional<std::string> DemoDecodeScrambledValue(std::string_view value);

// POST "/Login" and "/Tongji" on the account service's server.
void RegisterAccountHandlers(httplib::Server& server, TDemoState& state);
