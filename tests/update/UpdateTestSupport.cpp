/*
 * Helpers for the update suites: scratch files, tree listings, permission bits and reproducible
 * text. They build password-protected packages by running the 7z command through a shell.
 * TUpdateWindow records update codes. BuildPackage puts the version trailer after BuildArchive,
 * which calls Run7z. ArchiveOrder parses 7z's technical listing. TUpdateWindow's message handler,
 * WaitForCodes and Strays share FCodes and FStrays under FMutex, and each message wakes any
 * waiter.
 */
#include "UpdateTestSupport.h"

#include "DemoUpdate.h"
#include "update/UpdateCodes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

void WriteFileAt(const std::string& path, const std::string& bytes, int mode) {
    // Missing parent folders are made first; trunc replaces an existing file.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The default mode of -1 skips chmod.
    if (mode >= 0) chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string ReadFileAt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    // The error_code form makes a missing folder give an empty list instead of throwing.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        std::string relative = fs::relative(entry.path(), folder).string();
        // Folders get a trailing slash, and the byte-wise sort puts "notes/" before
        // "notes/说明.txt".
        if (entry.is_directory()) relative += "/";
        entries.push_back(relative);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

int PermissionsOf(const std::string& path) {
    struct stat info {};
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type,
    // so a 0755 file gives 0755; a failed stat gives -1.
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

std::string VariedText(std::size_t bytes, unsigned seed) {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "client", "window", "tile", "搜索"};
    // A fixed seed makes the same seed always produce the same text.
    std::mt19937 random(seed);
    std::string text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text += words[random() % 8];
        text += std::to_string(random() % 100);
        text += ' ';
    }
    // Cuts to exactly `bytes`, possibly inside the multi-byte word.
    text.resize(bytes);
    return text;
}

namespace {
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a 7z command line in `folder`; its output, or a test failure.
std::string Run7zForOutput(const std::string& folder, const std::vector<std::string>& arguments) {
    // 7z reads names as UTF-8.
    std::string command = "cd " + Quoted(folder) + " && LC_ALL=C.UTF-8 7z";
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    // Input from /dev/null keeps a prompt from waiting; stderr is merged into the captured output.
    command += " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run 7z";
        return {};
    }
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // A nonzero status fails the test with the command and output, but the output is still
    // returned.
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}
}  // namespace

void Run7z(const std::string& folder, const std::vector<std::string>& arguments) { Run7zForOutput(folder, arguments); }

std::vector<std::string> ArchiveOrder(const std::string& archive) {
    // The listing runs in "/", so a relative archive path is taken from the root.
    const std::string listing = Run7zForOutput("/", {"l", "-slt", archive});
    std::vector<std::string> paths;
    // The first "Path = " names the archive itself; items follow after the "----------" line.
    const std::size_t items = listing.find("\n----------\n");
    for (std::size_t at = listing.find("\nPath = ", items); at != std::string::npos;
         at = listing.find("\nPath = ", at + 1)) {
        // Skips the eight characters of "\nPath = "; with no "----------" line both finds give
        // npos and the list is empty.
        const std::size_t start = at + 8;
        paths.push_back(listing.substr(start, listing.find('\n', start) - start));
    }
    return paths;
}

std::string BuildArchive(const std::string& folder, const TPackageOptions& options) {
    // Beside the folder, and new each time: 7z adds to an archive that exists.
    const std::string archive = fs::path(folder).parent_path().parent_path().string() + "/package.7z";
    fs::remove(archive);
    // Switches come first, then the extra switches, the archive and the items to add.
    std::vector<std::string> arguments = {"a", "-t7z", options.Level, "-bd", "-y", "-p" + options.Password};
    arguments.insert(arguments.end(), options.Extra.begin(), options.Extra.end());
    arguments.push_back(archive);
    arguments.insert(arguments.end(), options.Items.begin(), options.Items.end());
    Run7z(folder, arguments);
    std::string bytes = ReadFileAt(archive);
    // Removing it keeps later listings of the folder's surroundings free of it.
    fs::remove(archive);
    return bytes;
}

std::string BuildPackage(const std::string& folder, const std::string& version, const TPackageOptions& options) {
    return AppendVersionTrailer(BuildArchive(folder, options), version);
}

TUpdateWindow::TUpdateWindow()
    : FWindow([this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
          std::lock_guard<std::mutex> lock(FMutex);
          // Only this message with the worker's first parameter is a code; anything else counts as
          // a stray.
          if (msg == UM_UPDATE_PROCESS && wParam == UpdateProcessParam)
              FCodes.push_back(lParam);
          else
              ++FStrays;
          FChanged.notify_all();
          return 0;
      }) {}

std::vector<std::intptr_t> TUpdateWindow::WaitForCodes(const std::set<std::intptr_t>& lastCodes) {
    std::unique_lock<std::mutex> lock(FMutex);
    // Only the latest code is tested, so a matching code followed by others does not end the wait;
    // after 20 s it returns what arrived.
    FChanged.wait_for(lock, std::chrono::seconds(20),
                      [&] { return !FCodes.empty() && lastCodes.count(FCodes.back()) != 0; });
    return FCodes;
}

int TUpdateWindow::Strays() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FStrays;
}
