/*
 * Sends one login attempt from a worker thread. Execute builds the request body, posts it with a
 * fresh THttpCli and answers the dialog's handle with UM_LOGIN_OVER: lParam 1 only when the whole
 * reply equals the accepted reply. Any std::exception sends 0 instead.
 */
#include "login/UnitLoginCheckThread.h"

#include "common/FunLib.h"
#include "http/HttpCli.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"
#include "search/ConstsDefs.h"
#include "settings/UnitGlobalVars.h"

#include <exception>
#include <memory>

std::string LoginRequestBody(std::u16string_view loginName, std::u16string_view loginPassword) {
    const std::u16string body =
        u"UserName=" + SwapEncodeText(loginName) + u"&" + u"Password=" + SwapEncodeText(loginPassword);
    return UnicodeToAnsi(body);
}

bool IsLoginAccepted(std::string_view replyBody) {
    return SameTextAscii(AnsiToUnicode(replyBody), LoginAcceptedReply);
}

// Trims through the view and copies once at the end, so a value of blanks alone comes back empty
// and " ab " comes back as "ab".
std::u16string TrimLoginValue(std::u16string_view value) {
    while (!value.empty() && value.front() <= u' ') value.remove_prefix(1);
    while (!value.empty() && value.back() <= u' ') value.remove_suffix(1);
    return std::u16string(value);
}

TLoginCheckThread::TLoginCheckThread() : FLoginUrl(LoginUrl) { FreeOnTerminate = true; }

void TLoginCheckThread::Execute() {
    std::unique_ptr<THttpCli> client;
    try {
        const std::string bytes = LoginRequestBody(FLoginName, FLoginPassword);
        TMemoryStream body;
        body.WriteBuffer(bytes.data(), bytes.size());
        // Rewound so the POST sends the body from its first byte.
        body.SetPosition(0);
        TStringStream reply;
        client = std::make_unique<THttpCli>();
        client->URL = FLoginUrl;
        client->Reference.clear();
        client->Agent = LoginUserAgent;
        {
            // The loan covers only the Post and ends before the reply is examined.
            const THttpStreamLoan loan(*client, &reply, &body);
            client->Post();
        }
        SendMessage(FMainHandle, UM_LOGIN_OVER, 0, IsLoginAccepted(reply.Bytes()) ? 1 : 0);
    } catch (const std::exception& error) {
        // The dialog hears first; the log line follows.
        SendMessage(FMainHandle, UM_LOGIN_OVER, 0, 0);
        WriteLogLine(u"E1", UnicodeToAnsi(Utf8ToUtf16(error.what())));
    }
    // client stays null when the failure came before it was made; otherwise Abort runs after
    // success and failure alike.
    if (client) client->Abort();
}
