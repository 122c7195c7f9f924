#pragma once
// The steps of starting a search and a paging pass that do not touch a window; the
// main window and the command-line tool both call them on their window's thread.
#include "settings/UnitGlobalVars.h"
#include "platform/Messages.h"
#include "platform/Thread.h"

#include <functional>

#include <string>

// A new generation, the counters reset, the previous records dropped, and a
// first-page worker started for the search text (trimmed of characters up to
// U+0020, converted to the ANSI code page). Returns the new generation.
TSearchGeneration StartSearch(const std::u16string& searchText, HWND mainHandle);

// Sets PagingBusy for a new paging pass and starts a further-pages worker for the current search with the
// keyword taken from `searchText` as above.
void StartPaging(const std::u16string& searchText, HWND mainHandle);
// As StartPaging, with `resume` starting the worker in place of its own Resume. When the
// worker cannot be started, the pass ends (PagingBusy cleared) and the error goes on.
void StartPaging(const std::u16string& searchText, HWND mainHandle,
                 const std::function<void(TThread&)>& resume);

// The search text as the workers take it: leading and trailing characters of code 32
// or below removed, converted to the ANSI code page.
std::string SearchKeyWords(const std::u16string& searchText);
