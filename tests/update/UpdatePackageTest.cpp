// Step 2 with packages built by the 7z command and served by the demo update server:
// what lands below the staging folder, beside the executable and in the list.
#include "UpdateWorkerFixture.h"

#include "DemoUpdate.h"
#include "ScriptedServer.h"
#include "common/FunLib.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"
#include "platform/Files.h"
#include "update/UpdateCodes.h"

#include <filesystem>

namespace {
// The version both served in the description and written into the default trailer. A trailer with
// another version is refused.
const std::string Announced = "1.0.0.2";

// 3, 4, 7, one 8 per file, then the last code.
TCodes InstallCodes(int files, std::intptr_t last) {
    // For example, InstallCodes(2, UpdateHandOver) gives Downloading, Verifying, Unpacking,
    // ExtractingFile, ExtractingFile, HandOver.
    TCodes codes{UpdateDownloading, UpdateVerifying, UpdateUnpacking};
    codes.insert(codes.end(), static_cast<std::size_t>(files), UpdateExtractingFile);
    codes.push_back(last);
    return codes;
}

class UpdatePackageTest : public UpdateWorkerFixture {
protected:
    // Serves the package of Source() announced as `Announced`, runs step 2.
    TCodes InstallFromSource(const TPackageOptions& options = {}, const std::string& trailer = Announced) {
        // The trailer can differ from the announced version, which is how a mismatch is tested.
        Serve(Announced, BuildPackage(Source(), trailer, options));
        return Run(2);
    }
    TCodes InstallBytes(const std::string& package) {
        Serve(Announced, package);
        return Run(2);
    }
    // The list as the updater reads it: staged paths joined by CR LF.
    std::string ExpectedList(const std::vector<std::string>& relativePaths) const {
        std::string list;
        // A separator goes before every entry but the first. For example, {"a", "b"} gives
        // StagingDir()+"a", CR LF, StagingDir()+"b".
        for (const std::string& path : relativePaths) list += (list.empty() ? "" : "\r\n") + StagingDir() + path;
        return list;
    }
    // The archive's file items in archive order, as 7z lists them, mapped through `toStaged`
    // (empty: not listed).
    std::vector<std::string> ListedInArchiveOrder(const std::function<std::string(const std::string&)>& toStaged,
                                                  const TPackageOptions& options = {}) const {
        // Builds a second archive of the same source with the same options, because the list must
        // follow 7z's item order and not the order of the directory tree. Only items that are
        // files in Source() are kept, so folders drop out before mapping.
        const std::string archive = Scratch.Path() + "order.7z";
        WriteFileAt(archive, BuildArchive(Source(), options));
        std::vector<std::string> listed;
        for (const std::string& item : ArchiveOrder(archive))
            if (FileExists(Source() + item))
                if (std::string staged = toStaged(item); !staged.empty()) listed.push_back(staged);
        return listed;
    }
    bool NothingBelowStaging() const { return ListTree(StagingDir()).empty(); }
};
}  // namespace

TEST_F(UpdatePackageTest, ClientAtTheRootUnpacksEveryItemWithItsOwnPath) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    WriteFileAt(Source() + "nau", "new updater", 0755);
    WriteFileAt(Source() + "readme.txt", "read me");
    WriteFileAt(Source() + "skins/主题.png", "pixels");
    const std::vector<std::string> listed =
        ListedInArchiveOrder([](const std::string& item) { return item == "nau" ? "" : item; });
    // A package left from an earlier run must be overwritten by the download and removed at the
    // end.
    WriteFileAt(PackageFile(), "a package left from an earlier run");

    EXPECT_EQ(InstallFromSource(), InstallCodes(4, UpdateHandOver));
    // ListTree gives paths relative to the staging folder, with folders marked by a trailing
    // slash.
    EXPECT_EQ(ListTree(StagingDir()), (std::vector<std::string>{"readme.txt", "skins/", "skins/主题.png", "tallowfen"}));
    EXPECT_EQ(ReadFileAt(StagingDir() + "skins/主题.png"), "pixels");
    EXPECT_EQ(PermissionsOf(StagingDir() + "tallowfen"), 0755);
    EXPECT_EQ(PermissionsOf(StagingDir() + "readme.txt"), 0644);
    // The updater is in place, hidden, and not listed; the package is gone.
    EXPECT_EQ(ReadFileAt(ClientDir() + "nau"), "new updater");
    EXPECT_EQ(PermissionsOf(ClientDir() + "nau"), 0755);
    EXPECT_NE(GetFileAttributesAt(ClientDir() + "nau") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(FileExists(PackageFile()));
    // CR LF between entries, none after the last, names as UTF-8 bytes in this locale.
    EXPECT_EQ(ReadFileAt(ListFile()), ExpectedList(listed));
}

TEST_F(UpdatePackageTest, ClientInAFolderSetsTheBaseOfEveryItem) {
    WriteFileAt(Source() + "app/tallowfen", "new client", 0755);
    WriteFileAt(Source() + "app/libsearch.so", "library");
    WriteFileAt(Source() + "app/skins/a.png", "pixels");
    WriteFileAt(Source() + "app/nau", "new updater", 0755);
    const std::vector<std::string> listed = ListedInArchiveOrder(
        [](const std::string& item) { return item == "app/nau" ? "" : item.substr(4); });

    EXPECT_EQ(InstallFromSource(), InstallCodes(4, UpdateHandOver));
    EXPECT_EQ(ListTree(StagingDir()), (std::vector<std::string>{"libsearch.so", "skins/", "skins/a.png", "tallowfen"}));
    EXPECT_EQ(ReadFileAt(ClientDir() + "nau"), "new updater");
    EXPECT_EQ(ReadFileAt(ListFile()), ExpectedList(listed));
}

TEST_F(UpdatePackageTest, NoClientItemLeavesTheBaseEmpty) {
    WriteFileAt(Source() + "data/a.txt", "a");
    WriteFileAt(Source() + "b.txt", "b");
    // Without a client item every path is staged whole and no updater is moved.
    const std::vector<std::string> listed = ListedInArchiveOrder([](const std::string& item) { return item; });

    EXPECT_EQ(InstallFromSource(), InstallCodes(2, UpdateHandOver));
    EXPECT_EQ(ListTree(StagingDir()), (std::vector<std::string>{"b.txt", "data/", "data/a.txt"}));
    EXPECT_FALSE(FileExists(ClientDir() + "nau"));
    EXPECT_EQ(ReadFileAt(ListFile()), ExpectedList(listed));
}

TEST_F(UpdatePackageTest, UpdaterInASubfolderIsAnOrdinaryFile) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    // Only a nau beside the client is the updater. This one is staged, listed and counted among
    // the ExtractingFile codes like any file.
    WriteFileAt(Source() + "tools/nau", "not the updater", 0755);
    const std::vector<std::string> listed = ListedInArchiveOrder([](const std::string& item) { return item; });

    EXPECT_EQ(InstallFromSource(), InstallCodes(2, UpdateHandOver));
    EXPECT_EQ(ReadFileAt(StagingDir() + "tools/nau"), "not the updater");
    EXPECT_FALSE(FileExists(ClientDir() + "nau"));
    EXPECT_EQ(ReadFileAt(ListFile()), ExpectedList(listed));
}

TEST_F(UpdatePackageTest, ALargePackageUnpacksWhateverThreadTheLibraryUses) {
    // Big enough for the library to write from a thread of its own; each code 8 then
    // comes from that thread.
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    for (unsigned i = 0; i < 4; ++i) WriteFileAt(Source() + "data/" + std::to_string(i) + ".txt", VariedText(1 << 20, i));
    // Five files: the client and the four large data files.
    EXPECT_EQ(InstallFromSource(), InstallCodes(5, UpdateHandOver));
    for (unsigned i = 0; i < 4; ++i) {
        const std::string name = "data/" + std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFileAt(StagingDir() + name), ReadFileAt(Source() + name)) << name;
    }
}

TEST_F(UpdatePackageTest, TheListIsWrittenAnew) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    // The older list must be replaced, not appended to.
    WriteFileAt(ListFile(), "/an/older/list\r\n");
    EXPECT_EQ(InstallFromSource(), InstallCodes(1, UpdateHandOver));
    EXPECT_EQ(ReadFileAt(ListFile()), ExpectedList({"tallowfen"}));
}

TEST_F(UpdatePackageTest, AnotherTrailerVersionIsRefusedAndNothingUnpacked) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    const std::string package = BuildPackage(Source(), "1.0.0.3");
    // A trailer naming another version ends with NothingToDo, not Failed. Nothing is unpacked and
    // the downloaded package is kept.
    EXPECT_EQ(InstallBytes(package), (TCodes{UpdateDownloading, UpdateVerifying, UpdateNothingToDo}));
    EXPECT_TRUE(NothingBelowStaging());
    EXPECT_EQ(ReadFileAt(PackageFile()), package);   // the package stays
    EXPECT_FALSE(FileExists(ListFile()));
}

TEST_F(UpdatePackageTest, APackageWithoutTheMarkerIsRefused) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    // Without the marker the trailer reader answers "E" instead of raising, so this too ends with
    // NothingToDo.
    EXPECT_EQ(InstallBytes(BuildArchive(Source())), (TCodes{UpdateDownloading, UpdateVerifying, UpdateNothingToDo}));
    EXPECT_TRUE(NothingBelowStaging());
}

TEST_F(UpdatePackageTest, AnUnreadableTrailerFails) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    const std::string archive = BuildArchive(Source());
    // A length that reaches before the file's start, and a file shorter than the marker.
    std::string tooLong = AppendVersionTrailer(archive, Announced);
    // Puts 0x7F in the last byte of the 4-byte length before the marker. As the fuzzer reads that
    // field, this is its most significant byte, so the length reaches far before the file's start.
    tooLong[tooLong.size() - FileTailMarker.size() - 1] = 0x7F;
    for (const std::string& package : {tooLong, std::string("kernel32.dll")}) {
        // Both packages make the trailer reader raise its stream error, which ends step 2 with
        // Failed.
        EXPECT_EQ(InstallBytes(package), (TCodes{UpdateDownloading, UpdateVerifying, UpdateFailed}));
        EXPECT_TRUE(NothingBelowStaging());
        EXPECT_FALSE(FileExists(ListFile()));
    }
}

TEST_F(UpdatePackageTest, AWrongPasswordLeavesNothingBelowTheStagingFolder) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    WriteFileAt(Source() + "nau", "new updater", 0755);
    WriteFileAt(Source() + "skins/a.png", std::string(200000, 'p'));
    TPackageOptions wrong;
    wrong.Password = "kotbarrelcrate19990714";
    wrong.Level = "-mx=0";   // stored: the library writes wrong bytes before it reports the failure
    // One ExtractingFile is reported before the failure. Everything staged so far is removed, nau
    // is not moved, no list is written and the package stays.
    EXPECT_EQ(InstallFromSource(wrong), (TCodes{UpdateDownloading, UpdateVerifying, UpdateUnpacking,
                                                UpdateExtractingFile, UpdateFailed}));
    EXPECT_TRUE(NothingBelowStaging());
    EXPECT_FALSE(FileExists(ClientDir() + "nau"));
    EXPECT_FALSE(FileExists(ListFile()));
    EXPECT_TRUE(FileExists(PackageFile()));
}

TEST_F(UpdatePackageTest, AnItemThatWouldLeaveTheStagingFolderFailsBeforeAnythingIsWritten) {
    // 7z keeps "../" and absolute paths with -spf; the items are added from a subfolder.
    WriteFileAt(Source() + "in/tallowfen", "new client", 0755);
    WriteFileAt(Source() + "x", "escaped");
    TPackageOptions climbing;
    climbing.Extra = {"-spf"};
    for (const std::string& escaping : {std::string("../x"), Source() + "x"}) {
        SCOPED_TRACE(escaping);
        climbing.Items = {"tallowfen", escaping};
        // The items are added from in/ with -spf, so "../x" and the absolute path both name
        // Source()+"x". The archive carries the announced trailer, so only the climbing path
        // causes the failure.
        Serve(Announced, AppendVersionTrailer(BuildArchive(Source() + "in/", climbing), Announced));
        EXPECT_EQ(Run(2), (TCodes{UpdateDownloading, UpdateVerifying, UpdateUnpacking, UpdateFailed}));
        EXPECT_TRUE(NothingBelowStaging());
        // The trees show that only the downloaded package and an empty tmp folder remain under the
        // working folder, which sits in the client folder as NU_tmp.
        EXPECT_EQ(ListTree(WorkDir()), (std::vector<std::string>{"client.tmp", "tmp/"}));
        EXPECT_EQ(ListTree(ClientDir()), (std::vector<std::string>{"NU_tmp/", "NU_tmp/client.tmp", "NU_tmp/tmp/"}));
        EXPECT_EQ(ReadFileAt(Source() + "x"), "escaped");
    }
}

TEST_F(UpdatePackageTest, ItemsBesideTheClientFolderWouldClimbAndAreRefused) {
    WriteFileAt(Source() + "app/tallowfen", "new client", 0755);
    WriteFileAt(Source() + "other/x.txt", "beside");
    // With the client in app/ as the base, other/x.txt would lie one level above it, so unpacking
    // fails before anything is staged.
    EXPECT_EQ(InstallFromSource(), (TCodes{UpdateDownloading, UpdateVerifying, UpdateUnpacking, UpdateFailed}));
    EXPECT_TRUE(NothingBelowStaging());
    EXPECT_FALSE(FileExists(WorkDir() + "other/x.txt"));
}

TEST_F(UpdatePackageTest, TooLittleFreeSpaceFailsBeforeThePackageIsWritten) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    Serve(Announced, BuildPackage(Source(), Announced));
    const TCodes codes = Run(2, [](TClientUpdateThread& worker) {
        // Reports 100 free bytes, so step 2 fails right after Downloading and the package is never
        // written.
        worker.SetFreeSpaceQuery([](const std::string&) { return std::uint64_t{100}; });
    });
    EXPECT_EQ(codes, (TCodes{UpdateDownloading, UpdateFailed}));
    EXPECT_FALSE(FileExists(PackageFile()));
}

TEST_F(UpdatePackageTest, ThePackageHasALimitOfItsOwn) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    Serve(Announced, BuildPackage(Source(), Announced));
    // A body limit of 100 bytes is far below this package's size, so the download fails and no
    // package file is left behind.
    EXPECT_EQ(Run(2, [](TClientUpdateThread& worker) { worker.SetPackageBodyLimit(100); }),
              (TCodes{UpdateDownloading, UpdateFailed}));
    EXPECT_FALSE(FileExists(PackageFile()));
    EXPECT_TRUE(NothingBelowStaging());
}

TEST_F(UpdatePackageTest, APackageReplyThatIsNoErrorButNot200Fails) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    const std::string package = BuildPackage(Source(), Announced);
    TScriptedServer server;
    // The scripted server answers one connection with 206 and the full body. The download still
    // fails because the status is not 200.
    server.AddConnection(TScriptedServer::TScript::Reply("HTTP/1.0 206 Partial Content\r\nContent-Length: " +
                                                        std::to_string(package.size()) + "\r\n\r\n" + package));
    Serve(Announced);
    const std::u16string packageUrl = UpdatePackageUrl;
    // UpdatePackageUrl is global: it is pointed at the scripted server here and restored before
    // the expectations are checked.
    UpdatePackageUrl = Utf8ToUtf16(server.Url("/Update/Client.nup"));
    const TCodes codes = Run(2);
    UpdatePackageUrl = packageUrl;
    EXPECT_EQ(codes, (TCodes{UpdateDownloading, UpdateFailed}));
    EXPECT_FALSE(FileExists(PackageFile()));
    ASSERT_EQ(server.Received().size(), 1u);
    // The request must use HTTP/1.0 and send exactly this User-Agent header.
    EXPECT_NE(server.Received()[0].find("GET /Update/Client.nup HTTP/1.0\r\n"), std::string::npos);
    EXPECT_NE(server.Received()[0].find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; "
                                        "Trident/4.0; SLCC2; .NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR "
                                        "3.0.30729; Media Center PC 6.0; .NET4.0C; .NET4.0E)\r\n"),
              std::string::npos)
        << server.Received()[0];
}

TEST_F(UpdatePackageTest, AStatusOtherThan200Fails) {
    WriteFileAt(Source() + "tallowfen", "new client", 0755);
    Serve(Announced, std::nullopt);   // 404: the client raises
    EXPECT_EQ(Run(2), (TCodes{UpdateDownloading, UpdateFailed}));
    EXPECT_FALSE(FileExists(PackageFile()));
}
