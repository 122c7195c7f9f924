/*
 * Holds the process-wide settings and search state shared by the window and the search workers:
 * executable names, font defaults, service addresses, paging counters, result lists and the search
 * generation. The service addresses start from reserved default roots and are rebuilt together by
 * SetEndpointRoots, which LoadEndpointRootsFromEnvironment feeds from environment variables. A new
 * search moves the generation on through BeginNewSearch. Workers pass their generation to
 * AddSearchResult and SendSearchMessage, so work for an older search is dropped.
 */
#include "settings/UnitGlobalVars.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"

#include <cstdlib>

#ifdef _WIN32
std::u16string UpdaterExeName = u"NAU.exe";
std::u16string ClientExeName = u"Tallowfen搜索加强版.EXE";
#else
std::u16string UpdaterExeName = u"nau";
std::u16string ClientExeName = u"tallowfen";
#endif
std::int32_t DetailIntervalSeconds = 15;
std::int32_t ActiveDetailCount = 0;
bool BatchDownloadRunning = false;
bool IsLoggedIn = false;
std::int32_t DefaultFontSize = 8;
std::int32_t DefaultFontCharset = 1;
std::u16string DefaultFontName = u"微软雅黑";

namespace {
constexpr const char* SevenZipLibraryName = "7z.so";
}
// Computed during static initialisation from GetExeDir; unlike SevenZipLibraryPath, it never falls
// back to the system library.
std::string SevenZipDllPath = GetExeDir() + SevenZipLibraryName;
const char* const SevenZipSystemLibrary = "/usr/lib/p7zip/7z.so";

std::string SevenZipLibraryPath(const std::string& exeDir) {
    const std::string beside = exeDir + SevenZipLibraryName;
    // The copy beside the executable wins when it exists; otherwise the system path is returned
    // without checking that it exists.
    return FileExists(beside) ? beside : SevenZipSystemLibrary;
}

namespace {
// Reserved names that can never reach anyone's real service.
constexpr const char16_t* DefaultSiteRoot = u"http://www.kestavo.example";
constexpr const char16_t* DefaultAccountRoot = u"http://account.tallowfen.example";
constexpr const char16_t* DefaultUpdateRoot = u"http://update.tallowfen.example";
constexpr const char16_t* DefaultForumRoot = u"http://bbs.tallowfen.example";

std::u16string WithoutTrailingSlash(std::u16string root) {
    while (!root.empty() && root.back() == u'/') root.pop_back();
    return root;
}
}  // namespace

std::u16string SiteRootUrl = DefaultSiteRoot;
std::u16string LoginUrl = std::u16string(DefaultAccountRoot) + u"/Login";
std::u16string StatisticsUrl = std::u16string(DefaultAccountRoot) + u"/Tongji";
std::u16string UpdateConfigUrl = std::u16string(DefaultUpdateRoot) + u"/Update/Client.nu";
std::u16string UpdatePackageUrl = std::u16string(DefaultUpdateRoot) + u"/Update/Client.nup";
std::u16string RegisterUrl = std::u16string(DefaultForumRoot) + u"/member.php?mod=nodrikregister";
std::u16string ForumLoginUrl =
    std::u16string(DefaultForumRoot) + u"/member.php?mod=logging&action=login";

TEndpointRoots DefaultEndpointRoots() {
    return {DefaultSiteRoot, DefaultAccountRoot, DefaultUpdateRoot, DefaultForumRoot};
}

// Every derived address is rebuilt from its root, so none keeps a value from the earlier roots.
void SetEndpointRoots(const TEndpointRoots& roots) {
    const std::u16string account = WithoutTrailingSlash(roots.Account);
    const std::u16string update = WithoutTrailingSlash(roots.Update);
    const std::u16string forum = WithoutTrailingSlash(roots.Forum);
    SiteRootUrl = WithoutTrailingSlash(roots.Site);
    LoginUrl = account + u"/Login";
    StatisticsUrl = account + u"/Tongji";
    UpdateConfigUrl = update + u"/Update/Client.nu";
    UpdatePackageUrl = update + u"/Update/Client.nup";
    RegisterUrl = forum + u"/member.php?mod=nodrikregister";
    ForumLoginUrl = forum + u"/member.php?mod=logging&action=login";
}

void LoadEndpointRootsFromEnvironment() {
    TEndpointRoots roots = DefaultEndpointRoots();
    const auto take = [](const char* name, std::u16string& root) {
        const char* value = std::getenv(name);
        // An unset or empty variable keeps that root's default.
        if (value != nullptr && *value != '\0') root = Utf8ToUtf16(value);
    };
    take("TALLOWFEN_SITE_URL", roots.Site);
    take("TALLOWFEN_ACCOUNT_URL", roots.Account);
    take("TALLOWFEN_UPDATE_URL", roots.Update);
    take("TALLOWFEN_FORUM_URL", roots.Forum);
    SetEndpointRoots(roots);
}

std::atomic<std::int32_t> TotalResultCount{0};
std::atomic<std::int32_t> PageCount{0};
std::atomic<std::int32_t> CurrentPage{1};
std::atomic<std::int32_t> FetchPassCount{0};
const std::int32_t ResultsPerPage = 10;
std::atomic<bool> PagingBusy{false};

namespace {
std::mutex PagingPassMutex;
TPagingPass LatestPagingPass = 0;
}  // namespace

TPagingPass BeginPagingPass() {
    std::lock_guard<std::mutex> lock(PagingPassMutex);
    PagingBusy = true;
    // Pass numbers start at 1 and rise by one per call, under the same lock that EndPagingPass
    // reads them with.
    return ++LatestPagingPass;
}

void EndPagingPass(TPagingPass pass) {
    std::lock_guard<std::mutex> lock(PagingPassMutex);
    // Only the newest pass clears the flag: with passes 1 and 2 begun, ending pass 1 leaves
    // PagingBusy set until pass 2 ends.
    if (pass == LatestPagingPass) PagingBusy = false;
}

TSearchObjList SearchResultList;
std::vector<TSearchObjRef> BatchDetailList;

std::atomic<TSearchGeneration> SearchGenerationCounter{0};

std::mutex& SearchStateMutex() {
    static std::mutex mutex;
    return mutex;
}

TSearchGeneration CurrentSearchGeneration() { return SearchGenerationCounter.load(); }

bool AddSearchResult(TSearchGeneration generation, const TSearchObjRef& record) {
    // The check and the add share the list's lock: BeginNewSearch moves the generation
    // on before it clears the list, so a record either misses the check or is cleared.
    auto locked = SearchResultList.LockList();
    if (generation != SearchGenerationCounter.load()) return false;
    locked.Items().push_back(record);
    return true;
}

LRESULT SendSearchMessage(TSearchGeneration generation, HWND window, UINT msg,
                          WPARAM wParam, LPARAM lParam) {
    // The condition compares the captured generation with the counter at the moment SendMessageIf
    // evaluates it.
    return SendMessageIf(
        window, [generation] { return generation == SearchGenerationCounter.load(); }, msg,
        wParam, lParam);
}

void ClearSearchResults() { SearchResultList.Clear(); }

TSearchGeneration BeginNewSearch() {
    TSearchGeneration generation;
    {
        // The counters are reset under the same lock as the increment, so code holding
        // SearchStateMutex never sees a new generation paired with the old search's counters.
        std::lock_guard<std::mutex> lock(SearchStateMutex());
        generation = ++SearchGenerationCounter;
        ActiveDetailCount = 0;
        PageCount = 0;
        TotalResultCount = 0;
        CurrentPage = 1;
        FetchPassCount = 0;
    }
    ClearSearchResults();
    return generation;
}
