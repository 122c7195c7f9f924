#pragma once
// The update worker. Step 1 compares the update description with the running version
// and asks the window to offer the update; step 2 compares again, downloads the
// package and installs it (UpdateInstall.h). Every stage is reported to ObjHandle with
// UM_UPDATE_PROCESS (UpdateCodes.h), sent with a blocking send; every failure ends
// in one code 5.
#include "platform/Messages.h"
#include "platform/Thread.h"

#include <cstdint>
#include <functional>
#include <string>

class THttpCli;

// A package download answers with at most this many bytes (in place of the page limit).
constexpr std::int64_t UpdatePackageBodyLimit = 512LL * 1024 * 1024;
constexpr const char16_t* UpdateUserAgent =
    u"Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR 2.0.50727; "
    u".NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; .NET4.0E)";

// The bytes free to this user in the folder; raises when the system cannot tell.
std::uint64_t FreeSpaceAt(const std::string& folder);

class TClientUpdateThread : public TThread {
public:
    TClientUpdateThread();   // suspended, frees itself, ForceUpdate false

    void SetObjHandle(HWND value) { FObjHandle = value; }
    void SetStepIndex(std::int32_t value) { FStepIndex = value; }
    void SetUpdateConfigFileName(const std::u16string& value) { FUpdateConfigFileName = value; }
    void SetForceUpdate(bool value) { FForceUpdate = value; }
    HWND ObjHandle() const { return FObjHandle; }
    std::int32_t StepIndex() const { return FStepIndex; }
    const std::u16string& UpdateConfigFileName() const { return FUpdateConfigFileName; }
    bool ForceUpdate() const { return FForceUpdate; }

    // The client whose version is compared and whose folder is updated: the running
    // executable unless set (tests point it at a folder of their own).
    void SetExePath(const std::string& value);
    // The most bytes a package may have (UpdatePackageBodyLimit unless set).
    void SetPackageBodyLimit(std::int64_t value) { FPackageBodyLimit = value; }
    // How free space is measured before the package is written.
    void SetFreeSpaceQuery(std::function<std::uint64_t(const std::string& folder)> value) {
        FFreeSpaceQuery = std::move(value);
    }

protected:
    void Execute() override;

private:
    void Send(LPARAM code) const;
    void DownloadAndInstall(THttpCli& client, const std::u16string& description) const;

    HWND FObjHandle = 0;
    std::int32_t FStepIndex = 0;
    std::u16string FUpdateConfigFileName;
    bool FForceUpdate = false;
    std::string FExePath;
    std::string FExeDir;
    std::int64_t FPackageBodyLimit = UpdatePackageBodyLimit;
    std::function<std::uint64_t(const std::string& folder)> FFreeSpaceQuery = FreeSpaceAt;
};

// What both starters do: a worker for `step` reporting to `mainHandle`, with
// UpdateConfigFileName beside the executable, started and left to itself.
void StartClientUpdateThread(HWND mainHandle, std::int32_t step);
