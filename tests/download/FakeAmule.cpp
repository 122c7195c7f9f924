/*
 * Sets up a throwaway test folder with a fake home, a bin folder holding two scripts built from
 * templates, and a state folder whose path is written into each script. The setters
 * (AcceptPassword, GoDown, Refuse, Lose) leave files in that state folder. The readers
 * (AmulecmdRuns, Ed2kRuns, Listed) parse the files the scripts left there. For the object's
 * lifetime TMPDIR points into the folder; the destructor restores or unsets it and removes
 * everything.
 */
#include "FakeAmule.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace {
// Splits on '\n'. A trailing newline adds no empty last line, so "a\nb\n" gives {"a","b"}, and
// empty text gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// append keeps earlier lines, which lets Refuse and Lose accumulate entries. Without it the file
// is truncated and rewritten.
void WriteText(const std::string& path, const std::string& text, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << text;
}

// The script template with its state folder filled in, made executable.
void InstallScript(const std::string& templateName, const std::string& target, const std::string& state) {
    std::string text = TFakeAmule::ReadFile(std::string(TALLOWFEN_FAKES_DIR "/") + templateName);
    // ASSERT_FALSE returns from this void function on failure, so a missing or empty template is
    // never installed.
    ASSERT_FALSE(text.empty()) << templateName;
    const std::string mark = "@STATE@";
    // Only the first @STATE@ in the template is replaced with the state folder's path.
    text.replace(text.find(mark), mark.size(), state);
    WriteText(target, text);
    // 0755 makes the script executable, so it runs when found through PATH.
    chmod(target.c_str(), 0755);
}
}  // namespace

TFakeAmule::TFakeAmule() {
    std::string pattern = GetSystemTempDir() + "tf-fake-amule-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern holds the new folder's path. On failure
    // only a non-fatal failure is recorded, and construction goes on.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no test folder";
    FRoot = pattern + "/";
    FHome = FRoot + "home/";
    FBin = FRoot + "bin/";
    // FState has no trailing slash, unlike FHome and FBin, so every state file path is built with
    // "/".
    FState = FRoot + "state";
    ForceDirectories(FHome + ".aMule");
    ForceDirectories(FBin);
    ForceDirectories(FState);
    InstallScript("amulecmd.sh", Amulecmd(), FState);
    InstallScript("ed2k.sh", Ed2k(), FState);
    // The password file exists from the start and holds nothing until AcceptPassword writes a
    // hash.
    WriteText(FState + "/password", "");
    // The agent's own temporary files go into the test's folder, where they can be counted.
    const char* tmp = std::getenv("TMPDIR");
    // Both the old value and whether TMPDIR was set at all are kept. The destructor can then
    // either restore it or unset it.
    FSavedTmp = tmp != nullptr ? tmp : "";
    FHadTmp = tmp != nullptr;
    ForceDirectories(FRoot + "tmp");
    setenv("TMPDIR", (FRoot + "tmp").c_str(), 1);
}

TFakeAmule::~TFakeAmule() {
    if (FHadTmp)
        setenv("TMPDIR", FSavedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::error_code ignored;
    // The error_code overload reports failures instead of throwing, so a destructor never throws.
    std::filesystem::remove_all(FRoot, ignored);
}

void TFakeAmule::AcceptPassword(const std::string& hash) { WriteText(FState + "/password", hash + "\n"); }

void TFakeAmule::WriteConfig(const std::string& name, const std::string& text) {
    WriteText(AmuleFolder() + name, text);
}

void TFakeAmule::GoDown() { WriteText(FState + "/down", ""); }

void TFakeAmule::Refuse(const std::string& hash) { WriteText(FState + "/refuse", hash + "\n", true); }

void TFakeAmule::Lose(const std::string& hash, int times) {
    // Appends one line per time: times = 2 writes the hash twice, and times <= 0 writes nothing.
    for (int i = 0; i < times; ++i) WriteText(FState + "/lose", hash + "\n", true);
}

void TFakeAmule::Remove(const std::string& program) { std::filesystem::remove(FBin + program); }

std::vector<TFakeAmule::TRun> TFakeAmule::AmulecmdRuns() const {
    std::vector<TRun> runs;
    // Reads run1/, run2/, … and stops at the first number whose folder is missing, so a gap ends
    // the list.
    for (int n = 1;; ++n) {
        const std::string folder = FState + "/run" + std::to_string(n) + "/";
        if (!DirectoryExists(folder)) break;
        runs.push_back({LinesOf(ReadFile(folder + "args")), LinesOf(ReadFile(folder + "env")),
                        ReadFile(folder + "input"), ReadFile(folder + "settings"),
                        ReadFile(folder + "modes")});
    }
    return runs;
}

std::vector<std::vector<std::string>> TFakeAmule::Ed2kRuns() const {
    // Starts with one open run, and each "--" line opens a new one. pop_back drops the last run,
    // which is empty after a trailing "--". For example, "a\nb\n--\nc\n--\n" gives {{a,b},{c},{}},
    // and after the pop {{a,b},{c}}. An empty file gives {{}}, then {}.
    std::vector<std::vector<std::string>> runs(1);
    for (const std::string& line : LinesOf(ReadFile(FState + "/ed2k-runs"))) {
        if (line == "--")
            runs.emplace_back();
        else
            runs.back().push_back(line);
    }
    runs.pop_back();
    return runs;
}

std::vector<std::string> TFakeAmule::Listed() const { return LinesOf(ReadFile(FState + "/list")); }

std::vector<std::string> TFakeAmule::TemporaryFilesLeft() const {
    std::vector<std::string> left;
    // The recursive iteration lists files and subfolders alike, each by its full path.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FRoot + "tmp"))
        left.push_back(entry.path().string());
    return left;
}

std::string TFakeAmule::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileLink(const std::string& name, const std::string& hash, int size) {
    return "ed2k://|file|" + name + "|" + std::to_string(size) + "|" + hash + "|/";
}

std::string HashOf(int n) {
    char text[33];
    // Formats as uppercase hexadecimal, zero-padded to 32 digits. HashOf(31) is 30 zeros followed
    // by "1F", and the 33-byte buffer fits 32 digits plus the terminator.
    std::snprintf(text, sizeof text, "%032X", n);
    return text;
}
