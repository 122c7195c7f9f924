/*
 * Exercises TSevenZipArchive and TSevenZipLibrary on packages built from the scratch source tree
 * that SetUp writes. That tree has four files, one of them executable, one with a non-ASCII name
 * and one over 300000 bytes. Each archive test builds a package, saves it as client.tmp, opens it
 * with the process-wide library, sets the password where contents are wanted, and extracts single
 * items into streams or a list of items into a sink. The failure tests cover wrong or missing
 * passwords, encrypted headers, inputs that are no archive, a target that takes no bytes and a
 * sink that throws. The library tests check that Load caches by path and refuses libraries without
 * the expected exports or interface layout.
 */
#include "UpdateTestSupport.h"

#include "platform/Streams.h"
#include "platform/TextCodec.h"
#include "update/SevenZipArchive.h"
#include "settings/UnitGlobalVars.h"
#include "update/UpdatePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace {
// Extraction from packages built with default options succeeds with this password, so it must be
// the one BuildPackage uses by default.
const std::string Password = "kotbarrelcrate19990713";

// A stream that refuses every write.
class TFullStream : public TMemoryStream {
public:
    // Reporting zero bytes written for every call makes any extraction into this stream fail.
    std::size_t Write(const void*, std::size_t) override { return 0; }
};

class SevenZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare UTF-8 item names, so a missing C.UTF-8 locale stops the test here
        // rather than producing misleading mismatches.
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        WriteFileAt(Source() + "a.txt", "first file\n");
        // Mode 0755 lets ItemPermissions be checked against 0755 here and against 0644 for the
        // plain files.
        WriteFileAt(Source() + "sub/run.sh", "#!/bin/sh\necho run\n", 0755);
        // The emoji lies outside the Basic Multilingual Plane, so ItemPath returns a surrogate
        // pair that Utf16ToUtf8 must join for IndexOf to find this item.
        WriteFileAt(Source() + "sub/名字😀.txt", "名字");
        std::string big;
        // Appends multiples of 7919 with commas until the text reaches 300000 bytes, for example
        // "0,7919,15838,", giving one item far larger than the others.
        for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i * 7919) + ",";
        WriteFileAt(Source() + "big.txt", big);
    }
    std::string Source() const { return Scratch.Path() + "source/"; }
    // The package bytes written to a file of their own.
    std::string SavePackage(const std::string& bytes) const {
        // Every call writes to the same path, so each package replaces the previous one.
        const std::string path = Scratch.Path() + "client.tmp";
        WriteFileAt(path, bytes);
        return path;
    }
    // Load is called with the same path every time, and the library test below expects the same
    // object back.
    static const TSevenZipLibrary& Library() { return TSevenZipLibrary::Load(SevenZipSystemLibrary); }
    // Linear search over the item paths converted to UTF-8. If nothing matches it records a
    // non-fatal failure and returns 0, so the test goes on with item 0.
    std::uint32_t IndexOf(const TSevenZipArchive& archive, const std::string& path) const {
        for (std::uint32_t i = 0; i < archive.ItemCount(); ++i)
            if (Utf16ToUtf8(archive.ItemPath(i)) == path) return i;
        ADD_FAILURE() << "no item " << path;
        return 0;
    }

    TTempFolder Scratch;
};
}  // namespace

TEST_F(SevenZipArchiveTest, NamesAreReadableAndContentsNeedThePassword) {
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2"));
    TSevenZipArchive archive(Library());
    archive.Open(package);   // trailer and all
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < archive.ItemCount(); ++i) names.push_back(Utf16ToUtf8(archive.ItemPath(i)));
    // The indices the library reports must follow the archive order that ArchiveOrder reads from
    // the same file.
    EXPECT_EQ(names, ArchiveOrder(package));
    EXPECT_TRUE(archive.IsFolder(IndexOf(archive, "sub")));
    EXPECT_FALSE(archive.IsFolder(IndexOf(archive, "sub/run.sh")));

    // Names and folder flags were readable before any password was set; only extraction needs it.
    archive.SetPassword(Utf8ToUtf16(Password));
    // Backwards, so that in the solid block the library skips the items before each one.
    std::vector<std::string> files = {"sub/名字😀.txt", "sub/run.sh", "big.txt", "a.txt"};
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        TMemoryStream out;
        // Each item goes into a fresh memory stream, which is compared byte for byte with the
        // source file.
        archive.Extract(IndexOf(archive, name), out);
        const std::string expected = ReadFileAt(Source() + name);
        EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), expected);
    }
    EXPECT_EQ(archive.ItemPermissions(IndexOf(archive, "sub/run.sh")), 0755u);
    EXPECT_EQ(archive.ItemPermissions(IndexOf(archive, "a.txt")), 0644u);
    archive.Close();
    // After Close the archive refuses queries by throwing rather than reporting zero items.
    EXPECT_THROW(archive.ItemCount(), ESevenZipError);
}

TEST_F(SevenZipArchiveTest, WrongPasswordFailsAfterWrongBytesWereWritten) {
    TPackageOptions stored;
    stored.Level = "-mx=0";   // stored blocks: the library writes before it can tell
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2", stored));
    TSevenZipArchive archive(Library());
    archive.Open(package);
    archive.SetPassword(u"kotbarrelcrate19990714");
    TMemoryStream out;
    // The failure is reported only after output has started, so a caller must discard what the
    // target stream already holds.
    EXPECT_THROW(archive.Extract(IndexOf(archive, "big.txt"), out), ESevenZipError);
    EXPECT_GT(out.Size(), 0);
}

TEST_F(SevenZipArchiveTest, CompressedItemsWithAWrongPasswordFailToo) {
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2"));
    TSevenZipArchive archive(Library());
    archive.Open(package);
    archive.SetPassword(u"wrong");
    TMemoryStream out;
    // Compressed data is checked too: a wrong password throws here as well, not only with stored
    // blocks.
    EXPECT_THROW(archive.Extract(IndexOf(archive, "a.txt"), out), ESevenZipError);
}

TEST_F(SevenZipArchiveTest, NoPasswordMeansNoContents) {
    const std::string package = SavePackage(BuildArchive(Source()));
    TSevenZipArchive archive(Library());
    archive.Open(package);
    TMemoryStream out;
    // Open succeeds without a password, but extraction throws when SetPassword was never called.
    EXPECT_THROW(archive.Extract(IndexOf(archive, "a.txt"), out), ESevenZipError);
}

TEST_F(SevenZipArchiveTest, EncryptedNamesCannotBeOpenedWithoutThePassword) {
    TPackageOptions hidden;
    // With 7z's -mhe=on the headers are encrypted, so even the item names cannot be read and Open
    // itself throws.
    hidden.Extra = {"-mhe=on"};
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2", hidden));
    TSevenZipArchive archive(Library());
    EXPECT_THROW(archive.Open(package), ESevenZipError);
}

TEST_F(SevenZipArchiveTest, WhatIsNoArchiveCannotBeOpened) {
    TSevenZipArchive archive(Library());
    // Three inputs that must all throw from Open: a missing file, 4096 bytes of 'x', and the first
    // half of a real archive.
    EXPECT_THROW(archive.Open(Scratch.Path() + "missing.7z"), ESevenZipError);
    EXPECT_THROW(archive.Open(SavePackage(std::string(4096, 'x'))), ESevenZipError);
    const std::string whole = BuildArchive(Source());
    EXPECT_THROW(archive.Open(SavePackage(whole.substr(0, whole.size() / 2))), ESevenZipError);
    // After the failed opens the archive is still not open, so queries throw.
    EXPECT_THROW(archive.ItemCount(), ESevenZipError);
}

TEST_F(SevenZipArchiveTest, AFailingTargetFailsTheExtraction) {
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2"));
    TSevenZipArchive archive(Library());
    archive.Open(package);
    archive.SetPassword(Utf8ToUtf16(Password));
    TFullStream full;
    EXPECT_THROW(archive.Extract(IndexOf(archive, "big.txt"), full), ESevenZipError);
    TMemoryStream out;   // the archive is still usable afterwards
    archive.Extract(IndexOf(archive, "a.txt"), out);
    // Eleven is the length of "first file\n", so the second extraction produced the full item.
    EXPECT_EQ(out.Size(), 11);
}

namespace {
// Keeps what arrives and on which threads.
class TRecordingSink : public TExtractSink {
public:
    // Records the index and the calling thread, then hands out a fresh stream. EndItem copies that
    // stream's bytes into Contents and drops it, so Current is valid only between the two calls
    // for one item.
    TStream& BeginItem(std::uint32_t index) override {
        Order.push_back(index);
        Threads.insert(std::this_thread::get_id());
        Current = std::make_unique<TMemoryStream>();
        return *Current;
    }
    void EndItem(std::uint32_t index) override {
        Contents[index] = std::string(Current->Data().begin(), Current->Data().end());
        Current.reset();
    }
    std::vector<std::uint32_t> Order;
    std::set<std::thread::id> Threads;
    std::map<std::uint32_t, std::string> Contents;
    std::unique_ptr<TMemoryStream> Current;
};
}  // namespace

TEST_F(SevenZipArchiveTest, ItemsArriveInOnePassWhateverThreadTheLibraryUses) {
    // Four files of 1 MiB each make the package large. The test only prints how many threads the
    // callbacks ran on and accepts any count.
    for (unsigned i = 0; i < 4; ++i) WriteFileAt(Source() + "large/" + std::to_string(i) + ".txt", VariedText(1 << 20, i));
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2"));
    TSevenZipArchive archive(Library());
    archive.Open(package);
    archive.SetPassword(Utf8ToUtf16(Password));
    std::vector<std::uint32_t> files;
    for (std::uint32_t i = 0; i < archive.ItemCount(); ++i)
        if (!archive.IsFolder(i)) files.push_back(i);

    TRecordingSink sink;
    archive.Extract(files, sink);
    EXPECT_EQ(sink.Order, files);   // ascending: archive order
    // ASSERT, so that the content loop below does not run when items are missing.
    ASSERT_EQ(sink.Contents.size(), files.size());
    for (const std::uint32_t index : files)
        EXPECT_EQ(sink.Contents[index], ReadFileAt(Source() + Utf16ToUtf8(archive.ItemPath(index))));
    std::cout << "callbacks ran on " << sink.Threads.size() << " thread(s)\n";
}

TEST_F(SevenZipArchiveTest, TheSinksErrorStopsTheExtraction) {
    const std::string package = SavePackage(BuildPackage(Source(), "1.0.0.2"));
    TSevenZipArchive archive(Library());
    archive.Open(package);
    archive.SetPassword(Utf8ToUtf16(Password));
    class TRefusingSink : public TRecordingSink {
    public:
        // BeginItem is inherited, so the first item is recorded before this throws at its end.
        void EndItem(std::uint32_t) override { throw std::runtime_error("no room"); }
    } sink;
    std::vector<std::uint32_t> files;
    for (std::uint32_t i = 0; i < archive.ItemCount(); ++i)
        if (!archive.IsFolder(i)) files.push_back(i);
    // The sink's exception leaves Extract with its own type, and no further item is begun after
    // it.
    EXPECT_THROW(archive.Extract(files, sink), std::runtime_error);
    EXPECT_EQ(sink.Order.size(), 1u);
}

TEST(SevenZipLibraryTest, LoadsOnceAndRefusesWhatIsNotTheLibrary) {
    const TSevenZipLibrary& library = TSevenZipLibrary::Load(SevenZipSystemLibrary);
    // A second Load with the same path returns the same object, so the library is loaded once per
    // path.
    EXPECT_EQ(&TSevenZipLibrary::Load(SevenZipSystemLibrary), &library);
    EXPECT_THROW(TSevenZipLibrary::Load("/nonexistent/7z.so"), ESevenZipError);
    EXPECT_THROW(TSevenZipLibrary::Load(TALLOWFEN_PLAIN_LIBRARY), ESevenZipError);   // lacks the exports
}

TEST(SevenZipLibraryTest, AnotherInterfaceLayoutIsRefused) {
    try {
        TSevenZipLibrary::Load(TALLOWFEN_FAKE_7Z_LIBRARY);
        FAIL() << "loaded a library of another layout";
    } catch (const ESevenZipError& error) {
        // Only the message is checked, for the words "interface layout".
        EXPECT_NE(std::string(error.what()).find("interface layout"), std::string::npos) << error.what();
    }
}

TEST(SevenZipLibraryTest, StringsOfTheLibraryBecomeUtf16) {
    // Units holding 'a', the surrogate pair for U+1F600 and 字 must come out as the same UTF-16
    // text, with the pair kept as it is.
    const wchar_t units[] = {L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'字', 0};
    EXPECT_EQ(TextOfBstr(units), u"a😀字");
    const wchar_t wide[] = {static_cast<wchar_t>(0x1F600), 0};   // a whole code point in one unit
    // A unit holding a whole code point above U+FFFF is split into a surrogate pair.
    EXPECT_EQ(TextOfBstr(wide), u"😀");
    // A null string gives empty text rather than throwing.
    EXPECT_EQ(TextOfBstr(nullptr), u"");
}
