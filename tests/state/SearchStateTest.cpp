/*
 * Exercises the shared search state. BeginNewSearch resets the counters, empties the result list
 * and returns a new generation. Workers pass that generation to UpdateSearchState, AddSearchResult
 * and SendSearchMessage, which take effect only for the current one. Paging passes carry their own
 * numbers, so only the latest pass can clear PagingBusy. The tests share these globals, so those
 * that raise PagingBusy clear it before they end.
 */
#include "settings/UnitGlobalVars.h"
#include "platform/HeadlessWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(SearchState, NewSearchResetsCountersButNotPagingBusy) {
    TotalResultCount = 500;
    PageCount = 50;
    CurrentPage = 20;
    FetchPassCount = 2;
    ActiveDetailCount = 3;
    PagingBusy = true;
    // PagingBusy is left alone here because it belongs to the paging passes, not to the counters.
    BeginNewSearch();
    EXPECT_EQ(TotalResultCount.load(), 0);
    EXPECT_EQ(PageCount.load(), 0);
    // CurrentPage resets to 1, not 0.
    EXPECT_EQ(CurrentPage.load(), 1);
    EXPECT_EQ(FetchPassCount.load(), 0);
    EXPECT_EQ(ActiveDetailCount, 0);
    EXPECT_TRUE(PagingBusy.load());
    // Cleared by hand so the next test starts with no pass running.
    PagingBusy = false;
}

TEST(SearchState, OnlyTheLatestPagingPassClearsPagingBusy) {
    PagingBusy = false;
    const TPagingPass first = BeginPagingPass();
    EXPECT_TRUE(PagingBusy.load());
    const TPagingPass second = BeginPagingPass();
    EXPECT_NE(first, second);
    EndPagingPass(first);   // the older worker ends late
    EXPECT_TRUE(PagingBusy.load());
    EndPagingPass(second);
    EXPECT_FALSE(PagingBusy.load());
    BeginNewSearch();   // a new search keeps the number running: the old pass stays old
    const TPagingPass third = BeginPagingPass();
    // Ending the superseded second pass does not clear the flag while third is the latest.
    EndPagingPass(second);
    EXPECT_TRUE(PagingBusy.load());
    EndPagingPass(third);
    EXPECT_FALSE(PagingBusy.load());
}

TEST(SearchState, ARecordOutlivesTheClearWhileSomeoneHoldsIt) {
    const TSearchGeneration generation = BeginNewSearch();
    auto record = std::make_shared<TSearchObj>();
    ASSERT_TRUE(AddSearchResult(generation, record));
    std::weak_ptr<TSearchObj> watch = record;
    // A second owner, like a worker still holding the record.
    TSearchObjRef heldByWorker = record;
    record.reset();
    // The new search empties SearchResultList, which drops only the list's reference.
    BeginNewSearch();
    EXPECT_EQ(SearchResultList.Count(), 0u);
    ASSERT_FALSE(watch.expired());
    heldByWorker->eMuleAddr = u"ed2k://|file|a.avi|700|H|/";   // the worker's late write is safe
    heldByWorker.reset();
    // Once the last holder lets go, the record is freed.
    EXPECT_TRUE(watch.expired());
}

TEST(SearchState, AnOlderGenerationNeitherCountsNorAdds) {
    const TSearchGeneration old = BeginNewSearch();
    const TSearchGeneration current = BeginNewSearch();
    EXPECT_NE(old, current);
    // An old generation's change is not applied and the call returns false, so the total keeps its
    // reset value 0.
    EXPECT_FALSE(UpdateSearchState(old, [] { TotalResultCount = 99; }));
    EXPECT_EQ(TotalResultCount.load(), 0);
    EXPECT_FALSE(AddSearchResult(old, std::make_shared<TSearchObj>()));
    EXPECT_EQ(SearchResultList.Count(), 0u);
    EXPECT_TRUE(UpdateSearchState(current, [] { TotalResultCount = 7; }));
    EXPECT_EQ(TotalResultCount.load(), 7);
    EXPECT_TRUE(AddSearchResult(current, std::make_shared<TSearchObj>()));
    EXPECT_EQ(SearchResultList.Count(), 1u);
}

// A worker of the previous search keeps adding, counting and sending while the
// window starts a new search: nothing of it may land in the new one.
TEST(SearchState, AnOldWorkerRacingANewSearchDeliversNothingIntoIt) {
    std::atomic<int> delivered{0};
    // Counts every message the window's handler receives.
    THeadlessWindow window([&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++delivered;
        return 1;
    });
    TSearchGeneration old = 0;
    // The first search starts on the window's thread, the same thread the new search uses below.
    window.Invoke([&] { old = BeginNewSearch(); });

    std::atomic<bool> newSearchStarted{false};
    std::atomic<int> sentAfterNewSearch{0};
    std::thread oldWorker([&] {
        for (int i = 0; i < 2000; ++i) {
            // Read before the calls. If it is already true, the whole iteration came after the new
            // search began, so its send must be refused.
            const bool after = newSearchStarted.load();
            auto record = std::make_shared<TSearchObj>();
            AddSearchResult(old, record);
            UpdateSearchState(old, [] { CurrentPage = CurrentPage + 1; });
            // Once a newer search exists, an old generation's send returns 0 instead of reaching
            // the handler.
            const LRESULT result = SendSearchMessage(old, window.Handle(), WM_USER + 1, 0, 0);
            if (after) {
                EXPECT_EQ(result, 0);
                ++sentAfterNewSearch;
            }
        }
    });
    TSearchGeneration current = 0;
    // Gives the worker a chance to start before the new search, so the two race.
    std::this_thread::yield();
    window.Invoke([&] {
        current = BeginNewSearch();
        // Reset in the same call as the new search, so only messages delivered afterwards count.
        delivered = 0;
    });
    // Raised only after the Invoke call returns, so any iteration that saw it began after that
    // call.
    newSearchStarted = true;
    oldWorker.join();

    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(SearchResultList.Count(), 0u);
    // CurrentPage stayed at its reset value 1, so none of the worker's increments after the reset
    // landed.
    EXPECT_EQ(CurrentPage.load(), 1);
    // A message of the current generation still gets through and returns the handler's 1.
    EXPECT_EQ(SendSearchMessage(current, window.Handle(), WM_USER + 1, 0, 0), 1);
}
