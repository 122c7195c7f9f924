#pragma once
// The desktop convention: the ed2k command of amule-utils queues a link in the file
// ED2KLinks of aMule's folder; a running aMule takes it within a second, a stopped
// one at its next start. Nothing can be checked beyond the queueing.
#include <string>
#include <vector>

// Runs the command once for each link. Raises EDownloadAgentError naming the first
// link it did not queue, after trying them all.
void HandOverByEd2kCommand(const std::string& ed2kPath, const std::string& amuleFolder,
                           const std::vector<std::string>& links);
