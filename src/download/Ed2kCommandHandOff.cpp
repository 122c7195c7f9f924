/*
 * Hands each link to the ed2k command in a run of its own, passing aMule's folder as --config-dir,
 * and counts the runs that did not queue their link. A run counts as queued only when it started,
 * finished in time, exited with 0 and printed the queued message. Only the first failure is
 * described, and all of them are reported together after every link has been tried.
 */
#include "download/Ed2kCommandHandOff.h"

#include "download/AmulecmdOutput.h"
#include "download/DownloadAgent.h"
#include "platform/Process.h"

namespace {
constexpr const char* Queued = "Link successfully queued.";
// Links run one after another, so the whole hand-off can take up to 20 s for each link.
constexpr std::uint32_t CommandTimeoutMs = 20000;

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// What the command said, on one line.
std::string OneLine(const std::string& output) {
    std::string line;
    // Each run of CR, LF and TAB becomes one space: "Error\r\n\tbad link\n" gives "Error bad
    // link".
    for (char c : output) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line.empty() ? "nothing" : line;
}

std::string FailureOf(const TProcessResult& result, const std::string& ed2kPath, const std::string& link) {
    // A run that never started or that timed out is described by that fact, not by its output.
    if (!result.Started) return "the ed2k command (" + ed2kPath + ") could not be started";
    if (result.TimedOut)
        return "the ed2k command did not finish within " + std::to_string(CommandTimeoutMs / 1000) + " seconds";
    return ShortLink(link) + ": " + OneLine(result.Output);
}
}  // namespace

void HandOverByEd2kCommand(const std::string& ed2kPath, const std::string& amuleFolder,
                           const std::vector<std::string>& links) {
    const std::string folder = WithoutTrailingSlash(amuleFolder);
    std::size_t failed = 0;
    std::string firstFailure;
    for (const std::string& link : links) {
        // The folder option must come before the link.
        const TProcessResult result = RunProcess(
            {{ed2kPath, "--config-dir", folder, link}, {"LC_ALL=C.UTF-8", "LANGUAGE="}, "", CommandTimeoutMs});
        if (result.Started && !result.TimedOut && result.ExitStatus == 0 &&
            result.Output.find(Queued) != std::string::npos)
            continue;
        // Only the first failure is described; later ones only add to the count.
        if (failed == 0) firstFailure = FailureOf(result, ed2kPath, link);
        ++failed;
    }
    if (failed > 0)
        throw EDownloadAgentError("the ed2k command did not queue " + std::to_string(failed) + " of " +
                                  std::to_string(links.size()) + " links for aMule in " + folder + ": " +
                                  firstFailure);
}
