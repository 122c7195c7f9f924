/*
 * Serves two fixed forum pages, a registration form and a login form, both built from one page
 * template, under a single GET route that picks the page from query values in the request target.
 */
#include "DemoForum.h"

#include "DemoText.h"

#include <httplib.h>

namespace {

// Places the body between a heading and a fixed closing note. The title goes unescaped into both
// the title element and the heading; both callers here pass fixed text.
std::string ForumPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n<title>" + title
           + " - Tallowfen 论坛</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n" + body
           + "<p>这是本机演示论坛：表单不会发送到任何地方。</p>\n</body>\n</html>\n";
}

} // namespace

std::string DemoForumRegisterPage()
{
    return ForumPage("注册新用户",
                     "<form action=\"#\" method=\"post\">\n"
                     "<p>用户名：<input type=\"text\" name=\"username\" /></p>\n"
                     "<p>密码：<input type=\"password\" name=\"password\" /></p>\n"
                     "<p>确认密码：<input type=\"password\" name=\"password2\" /></p>\n"
                     "<p>电子邮箱：<input type=\"text\" name=\"email\" /></p>\n"
                     "<p><input type=\"submit\" value=\"提交注册\" /></p>\n</form>\n");
}

std::string DemoForumLoginPage()
{
    return ForumPage("登录论坛",
                     "<form action=\"#\" method=\"post\">\n"
                     "<p>用户名：<input type=\"text\" name=\"username\" /></p>\n"
                     "<p>密码：<input type=\"password\" name=\"password\" /></p>\n"
                     "<p><input type=\"submit\" value=\"登录\" /> <a href=\"#\">找回密码</a></p>\n</form>\n");
}

void RegisterForumHandlers(httplib::Server& server)
{
    // The route matches the path only, and mod and action are read from the raw target. Any other
    // mod value, or the logging mod with a missing or different action, gets the 404 page.
    server.Get(R"(/member\.php)", [](const httplib::Request& req, httplib::Response& res) {
        const auto mod = DemoQueryValue(req.target, "mod");
        const auto action = DemoQueryValue(req.target, "action");
        if (mod == "nodrikregister") {
            res.set_content(DemoForumRegisterPage(), "text/html; charset=utf-8");
        } else if (mod == "logging" && action == "login") {
            res.set_content(DemoForumLoginPage(), "text/html; charset=utf-8");
        } else {
            res.status = 404;
            res.set_content("<html><body>页面不存在</body></html>", "text/html; charset=utf-8");
        }
    });
}
