/*
 * Builds the updater's command line from UpdaterPath, the executable's folder and its file name,
 * then starts the updater before shutting the application down.
 */
#include "update/UpdateRelaunch.h"

#include "platform/Files.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "update/UpdatePaths.h"

std::string UpdaterCommandLine(const std::string& updaterPath, const std::string& exeDir,
                               const std::string& exeFileName) {
    return UnicodeToAnsi(Utf8ToUtf16(updaterPath + " " + exeDir + " " + exeFileName));
}

std::string UpdaterCommandLine() {
    const std::string exePath = GetExePath();
    // The file name is what follows the last "/"; with no slash, npos plus one is zero and the
    // whole path is used.
    return UpdaterCommandLine(UpdaterPath(), GetExeDir(), exePath.substr(exePath.rfind('/') + 1));
}

void StartUpdaterProcess(const std::string& commandLine) {
    StartProcess(commandLine);   // not checked: the application ends either way
}

void Relaunch(const std::function<void()>& shutdownApplication,
              const std::function<void(const std::string& commandLine)>& startUpdater) {
    // The updater shown waits up to 30 s for the client to end, so it is started before shutdown
    // begins.
    startUpdater(UpdaterCommandLine());
    shutdownApplication();
}
