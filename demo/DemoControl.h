#pragma once
// The control paths under "/_control/" with which tests and scripts steer the
// services and read back what they received. Every service's server carries them.
#include <string>

namespace httplib { class Server; }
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
// A malformed request answers 400 with {"error": "..."}.
void RegisterControlHandlers(httplib::Server& server, TDemoState& state, const std::string& packagePassword);
