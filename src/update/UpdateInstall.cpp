#include "update/UpdateInstall.h"

#include "common/FunLib.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "update/PackageItemPaths.h"
#include "update/SevenZipArchive.h"
#include "update/UpdateCodes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

const std::u16string UpdatePackagePassword = u"kotbarrelcrate19990713";

namespace {
constexpr std::uint32_t UpdaterMoveWaitMs = 50;
constexpr mode_t DefaultFileMode = 0644;
constexpr mode_t ProgramFileMode = 0755;

// One file item of the package and where it lands.
struct TPackageItem {
    std::uint32_t Index = 0;
    TPathParts Relative;
    std::string Target;   // T + the relative path
    mode_t Mode = DefaultFileMode;
};

// Folders created for one item, removed again (when still empty) if the item fails.
class TCreatedFolders {
public:
    // Creates `folder` (with a trailing "/") and its missing parents.
    void Create(const std::string& folder) {
        for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
            const std::string part = folder.substr(0, slash);
            if (mkdir(part.c_str(), 0777) == 0) {
                FCreated.push_back(part);
            } else if (errno != EEXIST || !DirectoryExists(part)) {
                throw EUpdateError("Cannot create the folder " + part + ": " + std::strerror(errno));
            }
        }
    }
    void RemoveEmpty() {
        // Only empty folders go; rmdir refuses the others, which is what is wanted.
        for (auto folder = FCreated.rbegin(); folder != FCreated.rend(); ++folder) rmdir(folder->c_str());
        FCreated.clear();
    }

private:
    std::vector<std::string> FCreated;
};

// A file beside the target that becomes the target only when Commit is called; the
// file is removed otherwise.
class TPendingFile {
public:
    explicit TPendingFile(const std::string& target) : FTarget(target) {
        std::string pattern = target + ".partXXXXXX";
        const int handle = mkostemp(pattern.data(), O_CLOEXEC);
        if (handle < 0) throw EUpdateError("Cannot create a file beside " + target + ": " + std::strerror(errno));
        close(handle);
        FName = pattern;
    }
    ~TPendingFile() {
        if (!FName.empty()) unlink(FName.c_str());
    }
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    const std::string& Name() const { return FName; }
    void Commit(mode_t mode) {
        if (chmod(FName.c_str(), mode) != 0 || rename(FName.c_str(), FTarget.c_str()) != 0)
            throw EUpdateError("Cannot put " + FTarget + " in place: " + std::strerror(errno));
        FName.clear();
    }

private:
    std::string FTarget;
    std::string FName;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

bool IsUpdaterItem(const TPathParts& relative) {
    return relative.size() == 1 && SameTextAscii(relative.front(), UpdaterExeName);
}

bool IsProgramItem(const TPathParts& relative) {
    return SameTextAscii(relative.back(), ClientExeName) || IsUpdaterItem(relative);
}

// The folder parts of the first file item named like the client executable.
TPathParts FindBaseFolder(const TSevenZipArchive& archive, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (archive.IsFolder(i)) continue;
        TPathParts parts = SplitItemPath(archive.ItemPath(i));
        if (!parts.empty() && SameTextAscii(parts.back(), ClientExeName)) {
            parts.pop_back();
            return parts;
        }
    }
    return {};
}

// Every file item with its target and permissions (the archive's own, without set-id
// bits or write access for others; the two programs are executable even from a
// package that keeps none). Refuses the package when an item would leave T.
std::vector<TPackageItem> ListFileItems(const TSevenZipArchive& archive, std::uint32_t count, const TPathParts& base,
                                        const std::string& stagingDir) {
    std::vector<TPackageItem> items;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (archive.IsFolder(i)) continue;
        const std::u16string path = archive.ItemPath(i);
        TPackageItem item;
        item.Index = i;
        item.Relative = RelativeToBase(SplitItemPath(path), base);
        if (IsRootedItemPath(path) || !StaysInsideStaging(item.Relative))
            throw EUpdateError("The package item \"" + Utf16ToUtf8(path) + "\" would land outside the staging folder");
        item.Target = stagingDir + JoinPathParts(item.Relative);
        if (const std::optional<std::uint32_t> kept = archive.ItemPermissions(i))
            item.Mode = static_cast<mode_t>(*kept & 0755);
        else if (IsProgramItem(item.Relative))
            item.Mode = ProgramFileMode;
        items.push_back(std::move(item));
    }
    return items;
}

// The item being unpacked: its folders, the file beside its target and the stream into
// it. Unless committed, it leaves nothing behind.
class TUnpackingItem {
public:
    TUnpackingItem(const TPackageItem& item, const TUpdateReport& report) : FItem(item) {
        try {
            FFolders.Create(FolderOf(item.Target));
            FFile = std::make_unique<TPendingFile>(item.Target);
            report(UpdateExtractingFile);
            FStream = std::make_unique<TFileStream>(FFile->Name(), TFileStream::Mode::OpenReadWrite);
        } catch (...) {
            Discard();
            throw;
        }
    }
    ~TUnpackingItem() {
        if (!FCommitted) Discard();
    }
    TUnpackingItem(const TUnpackingItem&) = delete;
    TUnpackingItem& operator=(const TUnpackingItem&) = delete;

    TStream& Stream() { return *FStream; }
    void Commit() {
        FStream.reset();
        FFile->Commit(FItem.Mode);
        FCommitted = true;
    }

private:
    void Discard() {
        FStream.reset();
        FFile.reset();
        FFolders.RemoveEmpty();
    }

    const TPackageItem& FItem;
    TCreatedFolders FFolders;
    std::unique_ptr<TPendingFile> FFile;
    std::unique_ptr<TFileStream> FStream;
    bool FCommitted = false;
};

// Unpacks the file items below T as the library delivers them.
class TStagingSink final : public TExtractSink {
public:
    TStagingSink(const std::vector<TPackageItem>& items, const TUpdateReport& report) : FReport(report) {
        for (const TPackageItem& item : items) FItems.emplace(item.Index, &item);
    }

    TStream& BeginItem(std::uint32_t index) override {
        FCurrent.reset();
        FCurrent = std::make_unique<TUnpackingItem>(*FItems.at(index), FReport);
        return FCurrent->Stream();
    }
    void EndItem(std::uint32_t) override {
        FCurrent->Commit();
        FCurrent.reset();
    }
    // Removes the item in progress after a failure.
    void Abandon() { FCurrent.reset(); }

private:
    const TUpdateReport& FReport;
    std::map<std::uint32_t, const TPackageItem*> FItems;
    std::unique_ptr<TUnpackingItem> FCurrent;
};

std::string JoinWithCrLf(const std::vector<std::string>& entries) {
    std::string joined;
    for (const std::string& entry : entries) {
        if (!joined.empty()) joined += "\r\n";
        joined += entry;
    }
    return joined;
}
}  // namespace

void InstallUpdatePackage(const TUpdateInstallation& installation, const TUpdateReport& report) {
    const TUpdateFolders& folders = installation.Folders;
    report(UpdateVerifying);
    const std::u16string packageVersion = ReadFileTailText(folders.PackageFile);
    if (!SameTextAscii(packageVersion, installation.Version)) {
        report(UpdateNothingToDo);
        return;
    }
    report(UpdateUnpacking);

    std::vector<std::string> staged;
    std::string stagedUpdater;
    std::string updaterDestination;
    {
        TSevenZipArchive archive(TSevenZipLibrary::Load(installation.SevenZipLibrary));
        archive.Open(folders.PackageFile);
        archive.SetPassword(UpdatePackagePassword);
        const std::uint32_t count = archive.ItemCount();
        const std::vector<TPackageItem> items =
            ListFileItems(archive, count, FindBaseFolder(archive, count), folders.StagingDir);
        std::vector<std::uint32_t> indices;
        for (const TPackageItem& item : items) indices.push_back(item.Index);
        TStagingSink sink(items, report);
        try {
            archive.Extract(indices, sink);
        } catch (...) {
            sink.Abandon();
            throw;
        }
        archive.Close();
        // In archive order, whatever order the library delivered them in.
        for (const TPackageItem& item : items) {
            if (IsUpdaterItem(item.Relative)) {
                stagedUpdater = item.Target;
                updaterDestination = folders.ExeDir + Utf16ToUtf8(UpdaterExeName);
            } else {
                staged.push_back(item.Target);
            }
        }
    }

    // The updater's move and attribute, and the clean-up below, are best effort: the
    // updater copes with what it finds.
    if (!stagedUpdater.empty()) {
        MoveFileReplace(stagedUpdater, updaterDestination);
        SetFileAttributesAt(updaterDestination, FILE_ATTRIBUTE_HIDDEN);
    }
    SleepMs(UpdaterMoveWaitMs);
    if (FileExists(installation.ListFileName)) DeleteFileAt(installation.ListFileName);
    if (FileExists(folders.PackageFile)) DeleteFileAt(folders.PackageFile);
    AppendToUpdateList(installation.ListFileName, UnicodeToAnsi(Utf8ToUtf16(JoinWithCrLf(staged))));
    report(UpdateHandOver);
}

void AppendToUpdateList(const std::string& listFileName, std::string_view ansiBytes) {
    // Not through a link someone else planted in the shared temporary folder.
    const int handle = open(listFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (handle < 0) return;   // the list is a hint to the updater: a failure is ignored
    while (!ansiBytes.empty()) {
        const ssize_t written = write(handle, ansiBytes.data(), ansiBytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;   // ignored as above
        ansiBytes.remove_prefix(static_cast<std::size_t>(written));
    }
    close(handle);
}
