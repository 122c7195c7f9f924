/*
 * Prepares the workers for a new search and for further-page passes. Each one gets the trimmed,
 * converted keyword, the main window handle and a search generation before it starts. The workers
 * free themselves once started, so the only cleanup here is for a paging worker that never ran.
 */
#include "search/SearchStart.h"

#include "platform/TextCodec.h"
#include "search/SearchThread.h"

std::string SearchKeyWords(const std::u16string& searchText) {
    std::size_t first = 0;
    // Trims from both ends; u"  abc\t" becomes "abc", and a text of only blanks gives an empty
    // string.
    std::size_t last = searchText.size();
    while (first < last && searchText[first] <= u' ') ++first;
    while (last > first && searchText[last - 1] <= u' ') --last;
    return UnicodeToAnsi(std::u16string_view(searchText).substr(first, last - first));
}

TSearchGeneration StartSearch(const std::u16string& searchText, HWND mainHandle) {
    // The generation comes first, so the worker tags its messages with the new search.
    const TSearchGeneration generation = BeginNewSearch();
    auto* worker = new TKestavoExtractPageThread();
    worker->SetKeyWords(SearchKeyWords(searchText));
    worker->SetOnLog(nullptr);
    worker->SetOnFinish(nullptr);
    worker->SetMainHandle(mainHandle);
    worker->SetGeneration(generation);
    worker->Resume();
    return generation;
}

void StartPaging(const std::u16string& searchText, HWND mainHandle) {
    StartPaging(searchText, mainHandle, [](TThread& worker) { worker.Resume(); });
}

void StartPaging(const std::u16string& searchText, HWND mainHandle,
                 const std::function<void(TThread&)>& resume) {
    // The pass begins before the worker exists, so the catch must end it on every failure path,
    // including new throwing.
    const TPagingPass pass = BeginPagingPass();
    TKestavoSearchThread* worker = nullptr;
    try {
        worker = new TKestavoSearchThread();
        worker->SetPagingPass(pass);
        worker->SetKeyWords(SearchKeyWords(searchText));
        worker->SetOnLog(nullptr);
        worker->SetOnFinish(nullptr);
        worker->SetMainHandle(mainHandle);
        // A paging pass continues the current search instead of starting a new generation.
        worker->SetGeneration(CurrentSearchGeneration());
        resume(*worker);
    } catch (...) {
        // No worker runs to end this pass, and PagingBusy would keep paging off for good.
        delete worker;   // never started, so it cannot free itself
        EndPagingPass(pass);
        throw;
    }
}
