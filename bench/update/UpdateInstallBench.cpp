// Unpacking an update package of 400 files (19 MB of text in one solid block, the way
// the update server packs) against the 7z command in the same run:
//   (a) the whole installation (InstallUpdatePackage: trailer, unpacking below the
//       staging folder through files beside each target, the list),
//   (b) `7z x` of the same package into a folder, as a process of its own,
//   (c) the library asked for one item at a time, which decodes the solid block again
//       for every item (one round only: it takes tens of seconds).
#include "update/SevenZipArchive.h"
#include "update/UpdateInstall.h"
#include "settings/UnitGlobalVars.h"
#include "update/UpdatePaths.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {
constexpr int Files = 400;
constexpr int WordsPerFile = 8000;
constexpr int Rounds = 3;
const char* const Password = "kotbarrelcrate19990713";
const char* const Version = "1.0.0.2";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The package file: the archive of `source` and the version trailer.
std::string MakePackage(const std::string& root) {
    const std::string source = root + "source/";
    std::mt19937 random(1);
    const char* words[] = {"alpha", "beta", "gamma", "delta", "搜索", "client", "window", "tile"};
    for (int i = 0; i < Files; ++i) {
        const std::string folder = source + "d" + std::to_string(i % 20) + "/";
        fs::create_directories(folder);
        std::ofstream out(folder + "f" + std::to_string(i) + ".txt", std::ios::binary);
        for (int w = 0; w < WordsPerFile; ++w) out << words[random() % 8] << ' ';
    }
    std::ofstream(source + "tallowfen", std::ios::binary) << "the client";
    const std::string package = root + "client.tmp";
    Shell("cd '" + source + "' && LC_ALL=C.UTF-8 7z a -t7z -mx=1 -bd -y -p" + Password + " '" + package +
          "' '*' >/dev/null");
    std::ofstream out(package, std::ios::binary | std::ios::app);
    const auto length = static_cast<std::uint32_t>(std::string(Version).size());
    out << Version;
    for (int shift = 0; shift < 32; shift += 8) out << static_cast<char>((length >> shift) & 0xFF);
    out << "kernel32.dll GetModuleHandleA";
    return package;
}

double Install(const std::string& root, const std::string& package) {
    const std::string client = root + "client/";
    fs::remove_all(client);
    const TUpdateFolders folders = UpdateFoldersOf(client);
    fs::create_directories(folders.StagingDir);
    fs::copy_file(package, folders.PackageFile);
    TUpdateInstallation installation{Utf8ToUtf16(Version), folders, SevenZipSystemLibrary, root + "_NUQ.txt"};
    int files = 0;
    const auto start = std::chrono::steady_clock::now();
    InstallUpdatePackage(installation, [&files](LPARAM code) { files += code == 8; });
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (files != Files + 1) {
        std::fprintf(stderr, "unpacked %d files\n", files);
        std::exit(1);
    }
    return seconds;
}

double SevenZipCommand(const std::string& root, const std::string& package) {
    const std::string out = root + "7z-out/";
    fs::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    Shell("LC_ALL=C.UTF-8 7z x -bd -y -p" + std::string(Password) + " -o'" + out + "' '" + package + "' >/dev/null");
    return Seconds(std::chrono::steady_clock::now() - start);
}

double ItemByItem(const std::string& package) {
    TSevenZipArchive archive(TSevenZipLibrary::Load(SevenZipSystemLibrary));
    archive.Open(package);
    archive.SetPassword(Utf8ToUtf16(Password));
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < archive.ItemCount(); ++i) {
        if (archive.IsFolder(i)) continue;
        TMemoryStream out;
        archive.Extract(i, out);
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}
}  // namespace

int main() {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::string root = (fs::temp_directory_path() / "tallowfen-update-bench-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) return 1;
    root += "/";
    const std::string package = MakePackage(root);
    std::printf("package: %d files, %ju bytes\n", Files + 1, static_cast<std::uintmax_t>(fs::file_size(package)));

    double install = 1e9, command = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        install = std::min(install, Install(root, package));
        command = std::min(command, SevenZipCommand(root, package));
    }
    std::printf("(a) installation, one pass:   %.3f s (best of %d)\n", install, Rounds);
    std::printf("(b) 7z x:                     %.3f s (best of %d)  ratio a/b %.2f\n", command, Rounds, install / command);
    const double itemByItem = ItemByItem(package);
    std::printf("(c) one item at a time:       %.3f s              ratio c/a %.0f\n", itemByItem, itemByItem / install);
    fs::remove_all(root);
    return 0;
}
