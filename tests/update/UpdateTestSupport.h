#pragma once
// Shared by the update suites: files in scratch folders (TTempFolder), packages built with the 7z command,
// and a headless main window that records the update worker's codes.
#include "../common/TempFolder.h"
#include "platform/HeadlessWindow.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Writes the bytes, creating missing folders; `mode` applies when given.
void WriteFileAt(const std::string& path, const std::string& bytes, int mode = -1);
std::string ReadFileAt(const std::string& path);
// Every file and folder below `folder`, relative, sorted ("sub/" for a folder).
std::vector<std::string> ListTree(const std::string& folder);
int PermissionsOf(const std::string& path);

// Text of `bytes` bytes in words that do not repeat in any short pattern: big enough
// ones make the library decode on threads of its own.
std::string VariedText(std::size_t bytes, unsigned seed);

// Runs `7z <arguments>` in `folder` (UTF-8 names); fails the test when 7z fails.
void Run7z(const std::string& folder, const std::vector<std::string>& arguments);
// The item paths of an archive in archive order, as 7z lists them.
std::vector<std::string> ArchiveOrder(const std::string& archive);

struct TPackageOptions {
    std::string Password = "kotbarrelcrate19990713";
    std::string Level = "-mx=1";
    std::vector<std::string> Items = {"*"};   // what 7z adds (relative to the folder)
    std::vector<std::string> Extra;           // more switches, e.g. "-spf"
};
// The 7z archive of `folder` (no trailer).
std::string BuildArchive(const std::string& folder, const TPackageOptions& options = {});
// The archive followed by the version trailer.
std::string BuildPackage(const std::string& folder, const std::string& version, const TPackageOptions& options = {});

// A main window without a screen that records every UM_UPDATE_PROCESS code.
class TUpdateWindow {
public:
    TUpdateWindow();
    HWND Handle() const { return FWindow.Handle(); }
    // Waits until one of `lastCodes` arrived (20 s at most); the codes so far.
    std::vector<std::intptr_t> WaitForCodes(const std::set<std::intptr_t>& lastCodes);
    // Messages that were not UM_UPDATE_PROCESS with first parameter 2.
    int Strays();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::intptr_t> FCodes;
    int FStrays = 0;
    THeadlessWindow FWindow;
};
