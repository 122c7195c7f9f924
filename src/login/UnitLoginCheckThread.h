#pragma once
// The login worker: one POST of a user name and password to the account service,
// answered to the login dialog with UM_LOGIN_OVER (lParam 1 signed in, 0 otherwise).
// Created suspended and freed when its run ends, like every worker.
#include "platform/Messages.h"
#include "platform/Thread.h"

#include <string>
#include <string_view>

// The User-Agent of the login request: the one the account service has always seen.
inline constexpr std::u16string_view LoginUserAgent =
    u"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR "
    u"2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; .NET4.0E)";

// The one reply that means "signed in"; compared whole, ASCII letters in any case.
inline constexpr std::u16string_view LoginAcceptedReply = u"{\"LoginState\":1}";

// "UserName=" N "&Password=" P with both values scrambled (SwapEncodeText) and put in
// as they are, not percent-encoded; as bytes of the ANSI code page.
std::string LoginRequestBody(std::u16string_view loginName, std::u16string_view loginPassword);
// Whether the reply body (bytes of the ANSI code page) is the accepted reply.
bool IsLoginAccepted(std::string_view replyBody);
// The value a name or password is sent as: leading and trailing characters of code
// 32 or below removed, as the dialog does before it starts a worker.
std::u16string TrimLoginValue(std::u16string_view value);

class TLoginCheckThread : public TThread {
public:
    // Takes the account service's address (LoginUrl) now, on the creating thread.
    TLoginCheckThread();

    void SetLoginName(const std::u16string& value) { FLoginName = value; }
    void SetLoginPassword(const std::u16string& value) { FLoginPassword = value; }
    void SetMainHandle(HWND value) { FMainHandle = value; }
    const std::u16string& LoginName() const { return FLoginName; }
    const std::u16string& LoginPassword() const { return FLoginPassword; }
    HWND MainHandle() const { return FMainHandle; }

protected:
    void Execute() override;

private:
    std::u16string FLoginName;
    std::u16string FLoginPassword;
    HWND FMainHandle = 0;
    std::u16string FLoginUrl;
};
