/*
 * Runs the client update on a worker thread. It fetches the update description and compares it
 * with the version of the running executable. At step 1 it only reports whether an update is
 * available; at any other step it downloads the package into memory, checks the HTTP status and
 * the free disk space, writes the package file and installs it. Every exception stops in Execute,
 * which logs it, sends UpdateFailed and then aborts the HTTP client.
 */
#include "update/UnitClientUpdateThread.h"

#include "settings/UnitGlobalVars.h"
#include "common/FunLib.h"
#include "http/HttpCli.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"
#include "update/UpdateCodes.h"
#include "update/UpdateInstall.h"
#include "update/UpdatePaths.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

namespace {
constexpr std::uint32_t WorkDirAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// GET with the update's User-Agent, the body into `body`.
void FetchInto(THttpCli& client, const std::u16string& url, TStream& body) {
    client.URL = url;
    client.Agent = UpdateUserAgent;
    const THttpStreamLoan loan(client, &body);
    client.Get();
}

// Writes the package file whole or not at all: a file cut short by a full disk is removed.
void WritePackageFile(const std::string& path, const TMemoryStream& package) {
    try {
        TFileStream file(path, TFileStream::Mode::Create);
        file.WriteBuffer(package.Data().data(), package.Data().size());
    } catch (...) {
        // A failure while creating the file removes it too, and the error is rethrown so the
        // download fails.
        DeleteFileAt(path);
        throw;
    }
}
}  // namespace

std::uint64_t FreeSpaceAt(const std::string& folder) {
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        throw EUpdateError("Cannot tell the free space in " + folder + ": " + std::strerror(errno));
    // Blocks available to unprivileged users times the fragment size; for example, 1000 blocks of
    // 4096 bytes give 4,096,000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

TClientUpdateThread::TClientUpdateThread() {
    // The thread deletes itself when Execute returns, so its starter keeps no pointer to it.
    FreeOnTerminate = true;
    FForceUpdate = false;
    SetExePath(GetExePath());
}

void TClientUpdateThread::SetExePath(const std::string& value) {
    FExePath = value;
    // The directory keeps its trailing slash: "/opt/app/client" gives "/opt/app/". With no slash,
    // npos + 1 wraps to 0 and the directory is empty.
    FExeDir = value.substr(0, value.rfind('/') + 1);
}

// The send blocks until the window has handled the code, so progress reports arrive in order.
void TClientUpdateThread::Send(LPARAM code) const { SendMessage(FObjHandle, UM_UPDATE_PROCESS, UpdateProcessParam, code); }

void TClientUpdateThread::Execute() {
    std::unique_ptr<THttpCli> client;
    try {
        const TUpdateFolders folders = UpdateFoldersOf(FExeDir);
        if (!DirectoryExists(folders.StagingDir) && !ForceDirectories(folders.StagingDir))
            throw EUpdateError("Cannot create the folder " + folders.StagingDir);
        // Hidden and system, but not read-only: on a folder that would take away the
        // write permission the package and the staged files need.
        SetFileAttributesAt(folders.WorkDir, WorkDirAttributes);   // cosmetic: a failure is ignored

        client = std::make_unique<THttpCli>();
        if (FStepIndex == 1) Send(UpdateChecking);
        TMemoryStream body;
        FetchInto(*client, UpdateConfigUrl, body);
        const std::u16string description = AnsiToUnicode(
            std::string_view(reinterpret_cast<const char*>(body.Data().data()), body.Data().size()));
        // ForceUpdate compares the description with an empty text instead of the running version.
        const std::u16string running = FForceUpdate ? std::u16string() : GetFileVersionText(FExePath);

        // The version rule: ASCII letters folded, everything else exact.
        if (SameTextAscii(running, description))
            Send(UpdateNothingToDo);
        else if (FStepIndex == 1)
            Send(UpdateAvailable);
        else
            DownloadAndInstall(*client, description);
    } catch (const std::exception& error) {
        WriteLogLine(u"E1", UnicodeToAnsi(Utf8ToUtf16(error.what())));
        Send(UpdateFailed);
    } catch (...) {
        WriteLogLine(u"E1", "The update worker failed");
        Send(UpdateFailed);
    }
    // The client is aborted on success and on failure alike. It is still null if the failure came
    // before it was created, for example from the folders.
    if (client) client->Abort();
}

void TClientUpdateThread::DownloadAndInstall(THttpCli& client, const std::u16string& description) const {
    const TUpdateFolders folders = UpdateFoldersOf(FExeDir);
    Send(UpdateDownloading);
    // The limit applies only from the package fetch on; the description was fetched under the
    // client's default limit.
    client.MaxBodySize = FPackageBodyLimit;
    auto package = std::make_unique<TMemoryStream>();
    FetchInto(client, UpdatePackageUrl, *package);
    if (client.StatusCode() != 200)
        throw EUpdateError("The update package answered with status " + std::to_string(client.StatusCode()));
    const auto size = static_cast<std::uint64_t>(package->Size());
    // Only the package's own size is checked against the free space; the space the installed files
    // need is not counted.
    if (const std::uint64_t free = FFreeSpaceQuery(folders.WorkDir); size > free)
        throw EUpdateError("The update package needs " + std::to_string(size) + " bytes, " + folders.WorkDir +
                           " has " + std::to_string(free) + " free");
    WritePackageFile(folders.PackageFile, *package);
    package.reset();

    TUpdateInstallation installation;
    installation.Version = description;
    installation.Folders = folders;
    installation.SevenZipLibrary = SevenZipDllPath;
    installation.ListFileName = UpdateListFileName();
    // Installation runs on this thread, so its progress codes go through the same blocking send.
    InstallUpdatePackage(installation, [this](LPARAM code) { Send(code); });
}

void StartClientUpdateThread(HWND mainHandle, std::int32_t step) {
    auto* worker = new TClientUpdateThread();
    worker->SetObjHandle(mainHandle);
    worker->SetStepIndex(step);
    worker->SetUpdateConfigFileName(Utf8ToUtf16(GetExeDir()) + u"config.xml");
    // The constructor leaves the thread suspended, so all of its settings are in place before
    // Resume starts it.
    worker->Resume();
}
