#pragma once
// The paths of the self-update: the working folders below the client's folder, the
// updater, the archive library and the list file of staged files.
#include <string>

// The folders of one client installation.
struct TUpdateFolders {
    std::string ExeDir;        // E: the client's folder, with a trailing "/"
    std::string WorkDir;       // R: E + "NU_tmp/", holds the downloaded package
    std::string StagingDir;    // T: R + "tmp/", the unpacked files
    std::string PackageFile;   // R + "client.tmp"
};
TUpdateFolders UpdateFoldersOf(const std::string& exeDir);

// Fixed on first use for the running executable and kept until exit; callers may
// point them elsewhere (tests do) before an update starts. The archive library is the
// setting SevenZipDllPath, settled at start-up.
std::string& UpdaterPath();          // E + UpdaterExeName
std::string& UpdateListFileName();   // GetTempDirectory() + "_NUQ.txt"
