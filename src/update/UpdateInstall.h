#pragma once
// The installation of a downloaded update package: the version trailer checked, every
// file unpacked below the staging folder, the new updater put beside the executable
// and the list of the other staged files written for it.
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "update/UpdatePaths.h"

#include <functional>
#include <string>
#include <string_view>

class EUpdateError : public Exception {
public:
    using Exception::Exception;
};

// The password of the packages' contents.
extern const std::u16string UpdatePackagePassword;

struct TUpdateInstallation {
    std::u16string Version;            // D: the version the update description announced
    TUpdateFolders Folders;            // E, R, T and the package file
    std::string SevenZipLibrary;       // the archive library to load
    std::string ListFileName;          // the list of staged files for the updater
};

// Receives the progress codes (UpdateCodes.h) in order.
using TUpdateReport = std::function<void(LPARAM code)>;

// Reports 4, then 0 when the package's trailer names another version (nothing is
// unpacked, the package stays), else 7, 8 before each file, and 1 when the hand-over
// is ready. Raises on every failure (the caller reports 5): an unreadable trailer,
// an archive the library cannot open or extract (a wrong password included), an item
// that would land outside the staging folder, a file or folder that cannot be created.
// A failed item leaves nothing of itself below the staging folder.
void InstallUpdatePackage(const TUpdateInstallation& installation, const TUpdateReport& report);

// Appends the bytes to the list file, creating it when missing; no line end is added.
// Every failure is ignored, as the list is only a hint to the updater.
void AppendToUpdateList(const std::string& listFileName, std::string_view ansiBytes);
