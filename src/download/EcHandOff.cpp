/*
 * Carries out the checked hand-off. TEcHandOff writes the EC settings into a private temporary
 * HOME, runs amulecmd there to add the links and list aMule's downloads, and compares the listed
 * hashes with the file links. Run makes one round with AddAndList, throws on any refusal, and
 * makes a second round for the file links still missing. Every amulecmd run goes through
 * RunAmulecmd, which throws unless the output shows the connection, so AddAndList only reads
 * output from connected runs. TAmulecmdHome removes its folder when the TEcHandOff goes away,
 * after success and after an exception alike.
 */
#include "download/EcHandOff.h"

#include "download/AmulecmdOutput.h"
#include "download/DownloadAgent.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// amulecmd cuts the lines of its input at 2047 bytes; longer links go on its command line.
constexpr std::size_t LongestInputLink = 2000;
// A single -c run gets this long; a session gets this plus SessionTimeoutPerLinkMs for each link
// it adds.
constexpr std::uint32_t CommandTimeoutMs = 30000;
// aMule takes an add in about 16 ms here (1,000 links in 16 s); far more time is given.
constexpr std::uint32_t SessionTimeoutPerLinkMs = 200;

// A HOME of its own for amulecmd, whose .aMule/remote.conf gives it the settings: the
// password hash stays in a file only this user can read, and goes away with the object.
class TAmulecmdHome {
public:
    explicit TAmulecmdHome(const TEcSettings& settings) {
        std::string pattern = GetSystemTempDir() + "tallowfen-amulecmd-XXXXXX";
        // mkdtemp replaces the six X with a unique name and creates the folder with access for
        // this user only.
        if (mkdtemp(pattern.data()) == nullptr)
            throw EDownloadAgentError("cannot make a folder for amulecmd's settings in " + GetSystemTempDir());
        FHome = pattern;
        FFolder = FHome + "/.aMule";
        FFile = FFolder + "/remote.conf";
        // When mkdir fails, WriteSettings is not tried. Remove then deletes whatever was made, and
        // its calls on paths that do not exist simply fail.
        if (mkdir(FFolder.c_str(), 0700) != 0 || !WriteSettings(RemoteConfText(settings))) {
            Remove();
            throw EDownloadAgentError("cannot write amulecmd's settings into " + FHome);
        }
    }
    ~TAmulecmdHome() { Remove(); }
    TAmulecmdHome(const TAmulecmdHome&) = delete;
    TAmulecmdHome& operator=(const TAmulecmdHome&) = delete;
    const std::string& Path() const { return FHome; }

private:
    void Remove() const {
        // The file goes first, then .aMule, then the home, because rmdir removes only empty
        // folders.
        unlink(FFile.c_str());
        rmdir(FFolder.c_str());
        rmdir(FHome.c_str());
    }
    bool WriteSettings(const std::string& text) const {
        // O_EXCL refuses a file that is already there, 0600 keeps the file to this user, and
        // O_CLOEXEC closes the descriptor in any program this process executes.
        const int fd = open(FFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            // A write cut short by a signal is retried. Any other error, or a write of nothing,
            // stops the loop, and the size check below then reports failure.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return close(fd) == 0 && done == text.size();
    }
    std::string FHome;
    std::string FFolder;
    std::string FFile;
};

struct TRound {
    std::vector<std::string> Refusals;   // "<link>: <answer>" for every link aMule refused
    std::set<std::string> Listed;        // the hashes "show dl" listed at the end
};

class TEcHandOff {
public:
    TEcHandOff(const std::string& amulecmdPath, const TEcSettings& settings)
        : FProgram(amulecmdPath), FSettings(settings), FHome(settings) {}

    void Run(const std::vector<std::string>& links) {
        const TRound first = AddAndList(links);
        // linkCount is the count of all links in both rounds, so the second round's message also
        // counts against the total.
        ThrowOnRefusals(first, links.size());
        const std::vector<std::string> missing = Unlisted(links, first.Listed);
        if (missing.empty()) return;
        // A link acknowledged yet not listed is rare but seen; one more add settles it.
        const TRound second = AddAndList(missing);
        ThrowOnRefusals(second, links.size());
        const std::vector<std::string> stillMissing = Unlisted(missing, second.Listed);
        if (!stillMissing.empty())
            throw EDownloadAgentError("aMule does not list " + std::to_string(stillMissing.size()) + " of " +
                                      std::to_string(links.size()) +
                                      " links even after adding them again: " + ShortLink(stillMissing.front()));
    }

private:
    TProcessResult RunAmulecmd(std::vector<std::string> arguments, const std::string& input,
                               std::uint32_t timeoutMs) const {
        arguments.insert(arguments.begin(), FProgram);
        // English answers whatever the user's language, and links passed as UTF-8.
        const TProcessResult result =
            RunProcess({arguments, {"LC_ALL=C.UTF-8", "LANGUAGE=", "HOME=" + FHome.Path()}, input, timeoutMs});
        if (!result.Started) throw EDownloadAgentError("amulecmd (" + FProgram + ") could not be started");
        if (result.TimedOut)
            throw EDownloadAgentError("amulecmd did not finish within " + std::to_string(timeoutMs / 1000) +
                                      " seconds talking to aMule at " + Address());
        // amulecmd's exit status says nothing, so a missing connection line is the only sign that
        // no command ran.
        if (result.Output.find(AmulecmdConnected) == std::string::npos)
            throw EDownloadAgentError(ConnectionFailure(result.Output, FSettings.Source));
        return result;
    }

    TRound AddAndList(const std::vector<std::string>& links) const {
        TRound round;
        std::vector<std::string> inSession;
        for (const std::string& link : links) {
            // A link of up to 2000 bytes goes into the session; each longer one gets its own -c
            // run right here, before the session starts.
            if (link.size() <= LongestInputLink) {
                inSession.push_back(link);
                continue;
            }
            const TProcessResult result = RunAmulecmd({"-c", "add " + link}, "", CommandTimeoutMs);
            NoteAnswer(round, link, CommandAnswer(result.Output));
        }
        std::string input;
        // Links a and b give the input "add a", "add b", "show dl", one per line.
        for (const std::string& link : inSession) input += "add " + link + "\n";
        input += "show dl\n";
        // For 1,000 links in the session: 30000 + 200 × 1000 = 230000 ms, almost four minutes.
        const auto timeoutMs = static_cast<std::uint32_t>(CommandTimeoutMs + SessionTimeoutPerLinkMs * inSession.size());
        const TProcessResult result = RunAmulecmd({}, input, timeoutMs);
        const std::vector<std::vector<std::string>> answers = SessionAnswers(result.Output);
        // One answer per add plus one for show dl are needed; fewer means the session ended before
        // the listing.
        if (answers.size() < inSession.size() + 1)
            throw EDownloadAgentError("amulecmd stopped before aMule had answered every command (" +
                                      std::to_string(answers.size()) + " of " +
                                      std::to_string(inSession.size() + 1) + ")");
        // Answers pair with links by their order. The entry after the last add is the show dl
        // listing, and any later entries are ignored.
        for (std::size_t i = 0; i < inSession.size(); ++i) NoteAnswer(round, inSession[i], answers[i]);
        round.Listed = ListedHashes(answers[inSession.size()]);
        return round;
    }

    static void NoteAnswer(TRound& round, const std::string& link, const std::vector<std::string>& answer) {
        if (IsSuccessAnswer(answer)) return;
        std::string said;
        for (const std::string& line : answer) said += (said.empty() ? "" : " ") + line;
        // Answer lines are joined with spaces; a link with no answer line is reported as "no
        // answer".
        round.Refusals.push_back(ShortLink(link) + ": " + (said.empty() ? std::string("no answer") : said));
    }

    static void ThrowOnRefusals(const TRound& round, std::size_t linkCount) {
        if (round.Refusals.empty()) return;
        // Only the first refusal is quoted, together with the count, as in "aMule refused 2 of 10
        // links: <link>: <answer>".
        throw EDownloadAgentError("aMule refused " + std::to_string(round.Refusals.size()) + " of " +
                                  std::to_string(linkCount) + " links: " + round.Refusals.front());
    }

    // The file links whose hash is not listed; other links cannot be looked up.
    static std::vector<std::string> Unlisted(const std::vector<std::string>& links,
                                             const std::set<std::string>& listed) {
        std::vector<std::string> missing;
        for (const std::string& link : links) {
            const std::string hash = Ed2kFileHash(link);
            if (!hash.empty() && listed.count(hash) == 0) missing.push_back(link);
        }
        return missing;
    }

    std::string Address() const { return FSettings.Host + ":" + std::to_string(FSettings.Port); }

    std::string FProgram;
    TEcSettings FSettings;
    // Declared last, so it is destroyed first, which removes the folder before the other members
    // go.
    TAmulecmdHome FHome;
};
}  // namespace

void HandOverByEc(const std::string& amulecmdPath, const TEcSettings& settings,
                  const std::vector<std::string>& links) {
    // The temporary lives to the end of the statement, so the home folder goes away right after
    // Run returns or throws.
    TEcHandOff(amulecmdPath, settings).Run(links);
}
