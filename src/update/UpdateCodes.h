#pragma once
// The message by which the update worker reports: UM_UPDATE_PROCESS with the first
// parameter always UpdateProcessParam and the code in the second.
#include "platform/Messages.h"
#include "search/ConstsDefs.h"

constexpr WPARAM UpdateProcessParam = 2;

constexpr LPARAM UpdateNothingToDo = 0;     // versions equal, or the package refused
constexpr LPARAM UpdateHandOver = 1;        // unpacked and handed over: relaunch
constexpr LPARAM UpdateChecking = 2;        // step 1 begins
constexpr LPARAM UpdateDownloading = 3;     // step 2 begins the download
constexpr LPARAM UpdateVerifying = 4;       // the package is saved; its check begins
constexpr LPARAM UpdateFailed = 5;          // any failure
constexpr LPARAM UpdateAvailable = 6;       // step 1: the versions differ
constexpr LPARAM UpdateUnpacking = 7;       // unpacking begins
constexpr LPARAM UpdateExtractingFile = 8;  // before each file is unpacked
