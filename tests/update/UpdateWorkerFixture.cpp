/*
 * Starts one demo update server for the whole suite and points the client's endpoint roots at it,
 * then restores the default roots and the C locale when the suite ends. Each test gets its own
 * client folder under a scratch folder, with the update list name and 7-Zip library path set
 * before any worker runs. Serve replaces what the server hands out, and Run drives one
 * TClientUpdateThread against a window that collects the posted codes.
 */
#include "UpdateWorkerFixture.h"

#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "update/UpdateCodes.h"
#include "update/UpdatePaths.h"

#include <clocale>
#include <filesystem>
#include <memory>

// Shared by every test of the suite; it lives from SetUpTestSuite to TearDownTestSuite.
TDemoServices* UpdateWorkerFixture::Demo = nullptr;

void UpdateWorkerFixture::SetUpTestSuite() {
    // Package item names are UTF-8 on the disk; the ANSI code page must hold them.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Demo = new TDemoServices(TDemoOptions());
    const TDemoRoots& roots = Demo->Roots();
    SetEndpointRoots({Utf8ToUtf16(roots.Site), Utf8ToUtf16(roots.Account), Utf8ToUtf16(roots.Update),
                      Utf8ToUtf16(roots.Forum)});
}

void UpdateWorkerFixture::TearDownTestSuite() {
    delete Demo;
    Demo = nullptr;
    // Later suites must not reach the demo server, which is gone by now.
    SetEndpointRoots(DefaultEndpointRoots());
    std::setlocale(LC_ALL, "C");
}

void UpdateWorkerFixture::SetUp() {
    std::filesystem::create_directories(ClientDir());
    UpdateListFileName() = ListFile();
    SevenZipDllPath = SevenZipLibraryPath(GetExeDir());   // as the window's start-up settles it
}

void UpdateWorkerFixture::Serve(std::optional<std::string> description, std::optional<std::string> package) {
    TDemoUpdateFiles files;
    files.VersionText = std::move(description);
    if (package) files.Package = std::make_shared<const std::string>(std::move(*package));
    Demo->State().SetUpdateFiles(std::move(files));
}

TCodes UpdateWorkerFixture::Run(int step, const std::function<void(TClientUpdateThread&)>& configure) {
    TUpdateWindow window;
    auto* worker = new TClientUpdateThread();
    worker->FreeOnTerminate = false;   // the test waits for it and frees it
    worker->SetObjHandle(window.Handle());
    worker->SetStepIndex(step);
    worker->SetExePath(ClientDir() + "tallowfen");
    if (configure) configure(*worker);
    worker->Resume();
    // Step 1 ends at UpdateAvailable and any other step at UpdateHandOver; UpdateNothingToDo and
    // UpdateFailed end either step.
    const TCodes codes = window.WaitForCodes(step == 1 ? std::set<std::intptr_t>{UpdateNothingToDo, UpdateFailed, UpdateAvailable}
                                                       : std::set<std::intptr_t>{UpdateNothingToDo, UpdateFailed, UpdateHandOver});
    // The thread may still be running after its last code, so it is joined before being freed.
    worker->WaitFor();
    delete worker;
    EXPECT_EQ(window.Strays(), 0);
    return codes;
}
