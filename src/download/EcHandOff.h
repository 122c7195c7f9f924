#pragma once
// The verified hand-off: links go to a running aMule through its External
// Connections with amulecmd, and aMule's download list is read back to check them.
#include "download/AmuleConfig.h"

#include <string>
#include <vector>

// Adds every link in one amulecmd session over standard input ("add <link>" a line),
// except links too long for its input lines, which go by -c one run each; the session
// ends with "show dl". A file link that aMule does not list then is added once more and
// checked again. Raises EDownloadAgentError when aMule cannot be reached, refuses a
// link, or still does not list one.
void HandOverByEc(const std::string& amulecmdPath, const TEcSettings& settings,
                  const std::vector<std::string>& links);
