// tallowfen-cli login: one login worker, as the login dialog starts it, answered
// through a headless window.
#include "cli/CliCommand.h"
#include "cli/CliWindow.h"
#include "login/UnitLoginCheckThread.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"

#include <memory>

namespace {
constexpr const char* LoginUsage = "login USER PASS";
constexpr int NotSignedIn = 3;

int RunLogin(const std::vector<std::string>& args) {
    if (args.size() != 2) return CliUsage(LoginUsage);
    TCliWindow window;
    // Waited for rather than freed on its own: an error's log line comes after the
    // answer, and the process must not end before it is written.
    auto worker = std::make_unique<TLoginCheckThread>();
    worker->FreeOnTerminate = false;
    worker->SetMainHandle(window.Handle());
    worker->SetLoginName(TrimLoginValue(Utf8ToUtf16(args[0])));
    worker->SetLoginPassword(TrimLoginValue(Utf8ToUtf16(args[1])));
    worker->Resume();
    TCliMessage message;
    do {
        message = window.NextMessage();
    } while (message.Msg != UM_LOGIN_OVER || message.Code != 0);
    worker->WaitFor();
    const bool signedIn = message.Value == 1;
    PrintJsonLine(signedIn ? R"({"loggedIn":true})" : R"({"loggedIn":false})");
    return signedIn ? 0 : NotSignedIn;
}

const TCliCommandRegistration registration({
    "login",
    LoginUsage,
    "signs in to the account service as the login dialog does; prints {\"loggedIn\":true|false}, exits 0 or 3",
    RunLogin,
});
}  // namespace
