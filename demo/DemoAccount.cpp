#include "DemoAccount.h"

#include "DemoState.h"
#include "DemoText.h"
#include "common/Base64.h"
#include "common/FunLib.h"

#include <httplib.h>

namespace {

constexpr const char* TextType = "text/plain; charset=utf-8";

bool IsBase64Text(std::string_view text)
{
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding only in the last two places.
        const bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!letter && !padding) return false;
    }
    return true;
}

} // namespace

std::optional<std::string> DemoDecodeScrambledValue(std::string_view value)
{
    // The scrambled text is ASCII; widen it byte for byte to hand it to the unswap.
    std::u16string wide;
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        wide += static_cast<char16_t>(c);
    }
    // Base64Decode does not skip line breaks, so a long value (wrapped after 76
    // characters) must lose them first or every byte after the first break would shift.
    std::string base64;
    for (const char16_t c : SwapDecodeText(wide))
        if (c != u'\r' && c != u'\n') base64 += static_cast<char>(c);
    if (!IsBase64Text(base64)) return std::nullopt;
    return Base64Decode(base64);
}

void RegisterAccountHandlers(httplib::Server& server, TDemoState& state)
{
    server.Post("/Login", [&state](const httplib::Request& req, httplib::Response& res) {
        TDemoLoginAttempt attempt;
        attempt.Body = req.body;
        const auto name = DemoRawFormValue(req.body, "UserName");
        const auto password = DemoRawFormValue(req.body, "Password");
        const auto decodedName = name ? DemoDecodeScrambledValue(*name) : std::nullopt;
        const auto decodedPassword = password ? DemoDecodeScrambledValue(*password) : std::nullopt;
        if (decodedName && decodedPassword) {
            attempt.UserName = *decodedName;
            attempt.Password = *decodedPassword;
            attempt.Accepted = state.CheckAccount(attempt.UserName, attempt.Password);
        }
        res.set_content(std::string(attempt.Accepted ? DemoLoginAccepted : DemoLoginRefused), TextType);
        state.AddLoginAttempt(std::move(attempt));
    });
    server.Post("/Tongji", [&state](const httplib::Request& req, httplib::Response& res) {
        TDemoStatisticsRecord record;
        record.Body = req.body;
        const auto appName = DemoRawFormValue(req.body, "AppName");
        const auto type = DemoRawFormValue(req.body, "TongjiType");
        const auto decodedAppName = appName ? DemoDecodeScrambledValue(*appName) : std::nullopt;
        const auto decodedType = type ? DemoDecodeScrambledValue(*type) : std::nullopt;
        if (decodedAppName) record.AppName = *decodedAppName;
        if (decodedType) record.TongjiType = *decodedType;
        // Kept either way, so that a test sees what a faulty record looked like.
        state.AddStatisticsRecord(std::move(record));
        if (decodedAppName && decodedType) {
            res.set_content("OK", TextType);
        } else {
            res.status = 400;
            res.set_content("bad statistics record", TextType);
        }
    });
}
