#pragma once
// The end of an update: the updater started with the client's folder and file name,
// then the application shut down. The window passes its own shutdown; the
// command-line tool prints the command line instead of starting it.
#include <functional>
#include <string>

// UpdaterPath, E and the running executable's own file name, joined by blanks and not
// quoted (a blank inside a path splits it into more arguments), in the ANSI code page.
std::string UpdaterCommandLine(const std::string& updaterPath, const std::string& exeDir,
                               const std::string& exeFileName);
// The same for the running executable.
std::string UpdaterCommandLine();

// Starts the updater without waiting; whether it started is not checked, as the
// application ends all the same.
void StartUpdaterProcess(const std::string& commandLine);

// Starts the updater with UpdaterCommandLine() through `startUpdater`, then calls
// `shutdownApplication` (which closes the main window, if any, and ends the application).
void Relaunch(const std::function<void()>& shutdownApplication,
              const std::function<void(const std::string& commandLine)>& startUpdater = StartUpdaterProcess);
