#pragma once
// The reference updater's work: wait for the client to end, copy the staged files of
// the update list into the client's folder, and start the client again.
#include <chrono>
#include <string>
#include <vector>

struct TUpdaterRequest {
    std::string ClientDir;        // with a trailing "/"
    std::string ClientFileName;   // the executable's own file name
};

// The client's folder and file name from the arguments after the program name. The
// client passes them unquoted, so a blank inside the folder splits it: the arguments
// are joined by blanks again and the folder ends at the last "/ ". False when they
// do not have that form.
bool ParseUpdaterArguments(const std::vector<std::string>& args, TUpdaterRequest& request);

// Waits until no process runs the executable at `clientPath` any more, polling, for at
// most `bound`; false when one still runs then.
bool WaitForClientExit(const std::string& clientPath, std::chrono::milliseconds bound);

struct TUpdaterFailure {
    std::string Entry;    // the list entry, as listed
    std::string Reason;
};
struct TUpdaterResult {
    std::vector<std::string> Copied;         // client-folder paths now in place
    std::vector<TUpdaterFailure> Failed;     // still listed
    std::string ListProblem;                 // why the list could not be read or rewritten
};

// Copies each listed file from the staging folder to the same relative place below
// the client folder, through a temporary file beside the target and a rename (the
// permissions, executable bit included, come along), and removes the staged copy. An
// entry outside the staging folder, or one that cannot be copied, stays in the list;
// the list is deleted once empty. A list that is missing, a link, or someone else's
// is left alone and yields nothing.
TUpdaterResult ApplyUpdateList(const std::string& listFileName, const std::string& clientDir);

// Starts the client without arguments and without waiting; false when it could not start.
bool StartClient(const std::string& clientPath);
