#pragma once
// Process-wide settings and the state of the current search.
#include "platform/Messages.h"
#include "search/UnitTypeDefs.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// ---- Compiled-in settings -------------------------------------------------
extern std::u16string UpdaterExeName;
extern std::u16string ClientExeName;
extern std::int32_t DetailIntervalSeconds;
extern std::int32_t ActiveDetailCount;        // window thread only
extern bool BatchDownloadRunning;             // window thread only
extern bool IsLoggedIn;                       // user-interface thread only
extern std::int32_t DefaultFontSize;
extern std::int32_t DefaultFontCharset;
extern std::u16string DefaultFontName;

// The 7-Zip library the update installation opens. It is installed with the system
// rather than carried: the main window's creation (Init7z) settles on the library
// beside the executable when there is one, else on SevenZipSystemLibrary.
extern std::string SevenZipDllPath;
extern const char* const SevenZipSystemLibrary;
// The library SevenZipDllPath names for a program in `exeDir` (with its trailing "/").
std::string SevenZipLibraryPath(const std::string& exeDir);

// The endpoints. Their roots are compiled in under the reserved ".example" domain and
// can be replaced at start-up (LoadEndpointRootsFromEnvironment) for the demo and tests.
extern std::u16string SiteRootUrl;            // scheme and host, no trailing "/"
extern std::u16string LoginUrl;               // account root + "/Login"
extern std::u16string StatisticsUrl;          // account root + "/Tongji"
extern std::u16string UpdateConfigUrl;        // update root + "/Update/Client.nu"
extern std::u16string UpdatePackageUrl;       // update root + "/Update/Client.nup"
extern std::u16string RegisterUrl;            // forum root + "/member.php?mod=nodrikregister"
extern std::u16string ForumLoginUrl;          // forum root + "/member.php?mod=logging&action=login"

struct TEndpointRoots {
    std::u16string Site;
    std::u16string Account;
    std::u16string Update;
    std::u16string Forum;
};
TEndpointRoots DefaultEndpointRoots();
// Sets the seven addresses from the four roots (a trailing "/" of a root is dropped).
void SetEndpointRoots(const TEndpointRoots& roots);
// TALLOWFEN_SITE_URL, TALLOWFEN_ACCOUNT_URL, TALLOWFEN_UPDATE_URL and TALLOWFEN_FORUM_URL
// replace the compiled-in roots they name; called once by each program's entry.
void LoadEndpointRootsFromEnvironment();

// ---- The current search -----------------------------------------------------
// Counters written by the page workers and the window; atomics so that a reader on
// another thread always sees a whole value.
extern std::atomic<std::int32_t> TotalResultCount;
extern std::atomic<std::int32_t> PageCount;
extern std::atomic<std::int32_t> CurrentPage;
extern std::atomic<std::int32_t> FetchPassCount;
extern const std::int32_t ResultsPerPage;
extern std::atomic<bool> PagingBusy;

// A further-pages pass gets a number when it sets PagingBusy; its worker carries the
// number and, when it ends, clears the flag only if no newer pass has set it since,
// so a worker that ends just after its last message never frees the next pass's guard.
using TPagingPass = std::uint32_t;
TPagingPass BeginPagingPass();
void EndPagingPass(TPagingPass pass);

// Every record found since the current search started, in creation order.
extern TSearchObjList SearchResultList;
// The records a batch detail worker fetches; the window leaves it alone while one runs.
extern std::vector<TSearchObjRef> BatchDetailList;

// Every search gets a new generation. Its workers carry it, and whatever they
// deliver or count for an older generation is dropped, so a worker still running
// for the previous search never reaches into the new one.
using TSearchGeneration = std::uint32_t;
TSearchGeneration CurrentSearchGeneration();

// Runs `update` under the search-state lock when `generation` is still the current
// one; returns whether it ran. Workers read and write the counters through it.
template <class F>
bool UpdateSearchState(TSearchGeneration generation, F&& update);

// Adds a record to SearchResultList when `generation` is still the current one.
bool AddSearchResult(TSearchGeneration generation, const TSearchObjRef& record);

// Sends a worker message that the window handles only while `generation` is still
// current (the test runs on the window's thread, where new searches start); a
// message of an older search is dropped and the send answers 0.
LRESULT SendSearchMessage(TSearchGeneration generation, HWND window, UINT msg,
                          WPARAM wParam, LPARAM lParam);

// Drops the list's references to the records of the previous search.
void ClearSearchResults();

// The state steps of a new search, on the window's thread: a new generation, the
// counters reset (ActiveDetailCount, PageCount, TotalResultCount, FetchPassCount
// to 0, CurrentPage to 1; PagingBusy unchanged), the previous records cleared.
TSearchGeneration BeginNewSearch();

// ---- implementation of the template ----
std::mutex& SearchStateMutex();
extern std::atomic<TSearchGeneration> SearchGenerationCounter;

template <class F>
bool UpdateSearchState(TSearchGeneration generation, F&& update) {
    std::lock_guard<std::mutex> lock(SearchStateMutex());
    if (generation != SearchGenerationCounter.load()) return false;
    update();
    return true;
}
