/*
 * Builds the download agent that passes ed2k links to aMule. CreateAmuleAgent prefers amulecmd
 * with the EC settings read from the aMule folder. It falls back to the ed2k command when that
 * folder exists, and otherwise throws with both reasons. Either agent collects checked links
 * through AddTask and sends them in one batch from CommitTasks through its HandOver.
 */
#include "download/AmuleAgent.h"

#include "download/AmuleConfig.h"
#include "download/AmulecmdOutput.h"
#include "download/EcHandOff.h"
#include "download/Ed2kCommandHandOff.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// HOME is used when it is set and not empty; otherwise the password entry's directory; otherwise
// "/".
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
}

// The link as the programs take it (UTF-8). A link goes to amulecmd as one line of its
// input and to the ed2k command as one argument, so it may hold no line break or other
// control character, and it must start "ed2k://", which also keeps it from reading as
// an option.
std::string CheckedLink(const std::u16string& link) {
    const std::string text = Utf16ToUtf8(link);
    const std::string shown = ShortLink(text);
    // substr of a text shorter than 7 bytes just gives that shorter text, so the test fails rather
    // than reading past the end.
    if (!SameTextAscii(std::string_view(text).substr(0, 7), "ed2k://"))
        throw EDownloadAgentError("not an ed2k link: \"" + shown + "\"");
    // Bytes are compared as unsigned so that UTF-8 bytes from 0x80 up are not taken for control
    // characters.
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        throw EDownloadAgentError("the ed2k link holds a line break or another control character: \"" + shown + "\"");
    return text;
}

// Keeps the links until they are committed; the way they then travel is the subclass's.
class TAmuleAgent : public TDownloadAgent {
public:
    void AddTask(const std::u16string& link) override {
        const std::string text = CheckedLink(link);
        // A link whose checked text is already queued is dropped, and first-seen order is kept. A
        // link that fails the check throws before anything is stored, so the links queued before
        // it stay.
        if (std::find(FLinks.begin(), FLinks.end(), text) == FLinks.end()) FLinks.push_back(text);
    }

    std::size_t CommitTasks() override {
        std::vector<std::string> links;
        // Swapping empties the queue before the hand-over, so even a throwing HandOver leaves
        // nothing to send twice. With no links, 0 is returned and HandOver is not called.
        links.swap(FLinks);
        if (!links.empty()) HandOver(links);
        return links.size();
    }

protected:
    virtual void HandOver(const std::vector<std::string>& links) = 0;

private:
    std::vector<std::string> FLinks;
};

class TAmuleEcAgent final : public TAmuleAgent {
public:
    TAmuleEcAgent(std::string amulecmdPath, TEcSettings settings)
        : FAmulecmdPath(std::move(amulecmdPath)), FSettings(std::move(settings)) {}
    std::string Via() const override { return "ec"; }

protected:
    void HandOver(const std::vector<std::string>& links) override { HandOverByEc(FAmulecmdPath, FSettings, links); }

private:
    std::string FAmulecmdPath;
    TEcSettings FSettings;
};

class TAmuleEd2kAgent final : public TAmuleAgent {
public:
    TAmuleEd2kAgent(std::string ed2kPath, std::string amuleFolder)
        : FEd2kPath(std::move(ed2kPath)), FAmuleFolder(std::move(amuleFolder)) {}
    std::string Via() const override { return "ed2k"; }

protected:
    void HandOver(const std::vector<std::string>& links) override {
        HandOverByEd2kCommand(FEd2kPath, FAmuleFolder, links);
    }

private:
    std::string FEd2kPath;
    std::string FAmuleFolder;
};
}  // namespace

TAmuleAgentSettings DefaultAmuleAgentSettings() {
    TAmuleAgentSettings settings;
    settings.AmuleFolder = WithSlash(HomeFolder()) + ".aMule/";
    return settings;
}

std::unique_ptr<TDownloadAgent> CreateAmuleAgent(const TAmuleAgentSettings& settings) {
    const std::string folder = WithSlash(settings.AmuleFolder);
    std::string ecReason;
    // An empty result means the program was not found. ecReason goes to ReadEcSettings and appears
    // in the error below.
    const std::string amulecmd = FindProgram(settings.AmulecmdProgram);
    if (amulecmd.empty()) {
        ecReason = "amulecmd (amule-utils) is not installed";
    } else if (std::optional<TEcSettings> ec = ReadEcSettings(folder, ecReason)) {
        return std::make_unique<TAmuleEcAgent>(amulecmd, std::move(*ec));
    }
    std::string ed2kReason;
    const std::string ed2k = FindProgram(settings.Ed2kProgram);
    if (ed2k.empty())
        ed2kReason = "the ed2k command (amule-utils) is not installed";
    else if (!DirectoryExists(folder))
        ed2kReason = "there is no aMule folder " + folder + " for the ed2k command to queue links in";
    else
        return std::make_unique<TAmuleEd2kAgent>(ed2k, folder);
    // Reached only when neither route is usable; the message joins both reasons.
    throw EDownloadAgentError("aMule cannot take links: " + ecReason + "; " + ed2kReason);
}

// Uses the default settings, whose aMule folder is .aMule/ in the home folder.
std::unique_ptr<TDownloadAgent> CreateDownloadAgent() { return CreateAmuleAgent(DefaultAmuleAgentSettings()); }
