#pragma once
// The update worker run against the local demo update server, for a client folder of
// the test's own; the window records the codes.
#include "UpdateTestSupport.h"

#include "DemoServices.h"
#include "update/UnitClientUpdateThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using TCodes = std::vector<std::intptr_t>;

class UpdateWorkerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // What the update server serves: none answers 404.
    static void Serve(std::optional<std::string> description, std::optional<std::string> package = std::nullopt);
    // Runs one worker of `step` to its last code and until its thread has ended.
    TCodes Run(int step, const std::function<void(TClientUpdateThread&)>& configure = {});

    std::string ClientDir() const { return Scratch.Path() + "client/"; }   // E
    std::string WorkDir() const { return ClientDir() + "NU_tmp/"; }        // R
    std::string StagingDir() const { return WorkDir() + "tmp/"; }          // T
    std::string PackageFile() const { return WorkDir() + "client.tmp"; }
    std::string ListFile() const { return Scratch.Path() + "_NUQ.txt"; }
    // The folder packages are built from.
    std::string Source() const { return Scratch.Path() + "source/"; }

    static TDemoServices* Demo;
    TTempFolder Scratch;
};
