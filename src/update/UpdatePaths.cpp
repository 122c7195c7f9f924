/*
 * Derives the self-update paths from the client's folder and keeps the updater and list paths in
 * function-local statics, so callers can reassign them through the returned references.
 */
#include "update/UpdatePaths.h"

#include "common/FunLib.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "settings/UnitGlobalVars.h"

// For exeDir "/opt/c/", R is "/opt/c/NU_tmp/", T is "/opt/c/NU_tmp/tmp/" and the package is
// "/opt/c/NU_tmp/client.tmp".
TUpdateFolders UpdateFoldersOf(const std::string& exeDir) {
    TUpdateFolders folders;
    folders.ExeDir = exeDir;
    folders.WorkDir = exeDir + "NU_tmp/";
    folders.StagingDir = folders.WorkDir + "tmp/";
    folders.PackageFile = folders.WorkDir + "client.tmp";
    return folders;
}

std::string& UpdaterPath() {
    static std::string path = GetExeDir() + Utf16ToUtf8(UpdaterExeName);
    return path;
}

std::string& UpdateListFileName() {
    static std::string path = GetTempDirectory() + "_NUQ.txt";
    return path;
}
