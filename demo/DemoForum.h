#pragma once
// The forum: the registration page and the login page the login dialog opens in the browser.
#include <string>

namespace httplib { class Server; }

std::string DemoForumRegisterPage();
std::string DemoForumLoginPage();

// GET "/member.php?mod=nodrikregister" and "/member.php?mod=logging&action=login".
void RegisterForumHandlers(httplib::Server& server);
