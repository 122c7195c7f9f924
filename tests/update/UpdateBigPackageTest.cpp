// A package bigger than a page may be. Its own suite, outside the thread sanitizer's
// run: 65 MiB through instrumented copies takes long there and shows nothing that the
// smaller packages do not.
#include "UpdateWorkerFixture.h"

#include "update/UpdateCodes.h"

#include <filesystem>

namespace {
class UpdateBigPackageTest : public UpdateWorkerFixture {
protected:
    TCodes Install(const TPackageOptions& options) {
        Serve(std::string("1.0.0.2"), BuildPackage(Source(), "1.0.0.2", options));
        return Run(2);
    }
};
}  // namespace

TEST_F(UpdateBigPackageTest, APackageBeyondThePageLimitInstalls) {
    // 65 MiB stored: more than a page may have, well below the package limit.
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    WriteFileAt(Source() + "data.bin", std::string(65u << 20, '\0'));
    TPackageOptions stored;
    stored.Level = "-mx=0";
    EXPECT_EQ(Install(stored), (TCodes{UpdateDownloading, UpdateVerifying, UpdateUnpacking, UpdateExtractingFile,
                                       UpdateExtractingFile, UpdateHandOver}));
    EXPECT_EQ(std::filesystem::file_size(StagingDir() + "data.bin"), 65u << 20);
}

