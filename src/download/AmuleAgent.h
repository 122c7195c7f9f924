#pragma once
// The download agent on Linux: links go to aMule, the ed2k download manager. When
// the user's aMule has External Connections set up and amulecmd is there, the hand-off
// goes through them and is checked against aMule's download list; otherwise the ed2k
// command of amule-utils queues the links for aMule.
#include "download/DownloadAgent.h"

#include <string>

struct TAmuleAgentSettings {
    // aMule's folder, ending in "/": remote.conf and amule.conf are read from it, and
    // the ed2k command queues links in its ED2KLinks.
    std::string AmuleFolder;
    // The programs: a name looked up in PATH, or a path.
    std::string AmulecmdProgram = "amulecmd";
    std::string Ed2kProgram = "ed2k";
};

// The user's own: ~/.aMule/ and the programs as PATH finds them.
TAmuleAgentSettings DefaultAmuleAgentSettings();

// Decides the way once, when the agent is created. Raises EDownloadAgentError, saying
// why for each way, when neither is available.
std::unique_ptr<TDownloadAgent> CreateAmuleAgent(const TAmuleAgentSettings& settings);
