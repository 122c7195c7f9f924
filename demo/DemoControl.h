#pragma once
// The control paths under "/_control/" with which tests and scripts steer the
// services and read back what they received. Every service's server carries them.
#include <string>

namespace httplib { class Server; struct Request; struct Response; }
class TDemoState;

//   GET  /_control/state       the settings in force
//   POST /_control/latency     {"ms": 250}
//   POST /_control/redirect    {"keyword": "..."}            ("" for none)
//   POST /_control/overload    {"items": [3, 17], "rate": 0.25}
//   POST /_control/update      {"version": "1.0.0.2" | null, "packageDir": "...",
//                               "packageVersion": "...", "password": "...", "package": null}
//   GET  /_control/logins      the login attempts received
//   GET  /_control/statistics  the statistics records received
//   POST /_control/clear       forgets the attempts and records
// A malformed request answers 400 with {"error": "..."}. "packageDir" must lie below
// `packageRoot` (403 otherwise); with no root, packages come only from the command line
// and the control path can only switch between what is served.
void RegisterControlHandlers(httplib::Server& server, TDemoState& state, const std::string& packagePassword,
                             const std::string& packageRoot);

// Whether a request may reach the control paths of the service on `port`. A web page
// can make a browser send requests to 127.0.0.1 too, by a name it rebinds or by a
// plain form: only a Host of 127.0.0.1 or localhost with the port (no name a page
// controls) and, for a POST, a JSON body (which a page cannot send without asking
// first) are let through. Otherwise fills `res` (403 or 415) and answers false.
bool DemoAdmitControlRequest(const httplib::Request& req, int port, httplib::Response& res);
