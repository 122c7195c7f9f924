#pragma once
// Stand-ins for amulecmd and the ed2k command, written as shell scripts into a test
// folder. They print what the real programs print (the lines measured with aMule
// 2.3.3) and keep an account of every run in the folder: arguments, environment,
// standard input, and the download list of the pretended aMule.
#include <string>
#include <vector>

class TFakeAmule {
public:
    TFakeAmule();
    ~TFakeAmule();
    TFakeAmule(const TFakeAmule&) = delete;
    TFakeAmule& operator=(const TFakeAmule&) = delete;

    // The fake home: its .aMule folder is where the agent reads its settings.
    const std::string& Home() const { return FHome; }
    std::string AmuleFolder() const { return FHome + ".aMule/"; }
    // The folder of the two fake programs ("amulecmd", "ed2k").
    const std::string& Bin() const { return FBin; }
    std::string Amulecmd() const { return FBin + "amulecmd"; }
    std::string Ed2k() const { return FBin + "ed2k"; }

    // The password hash the pretended aMule accepts.
    void AcceptPassword(const std::string& hash);
    // Writes a file of the aMule folder.
    void WriteConfig(const std::string& name, const std::string& text);
    // The pretended aMule answers no connection.
    void GoDown();
    // "add" of this hash is refused.
    void Refuse(const std::string& hash);
    // The first `times` adds of this hash are acknowledged but the file is not listed.
    void Lose(const std::string& hash, int times);
    // Removes one of the fake programs.
    void Remove(const std::string& program);

    // The runs of amulecmd so far, in order.
    struct TRun {
        std::vector<std::string> Arguments;
        std::vector<std::string> Environment;   // HOME=, LC_ALL=, LANGUAGE=
        std::string Input;
        std::string Settings;                   // the remote.conf amulecmd found in its HOME
        std::string Modes;                      // the permissions of that HOME and that file
    };
    std::vector<TRun> AmulecmdRuns() const;
    // The argument lists of the ed2k command's runs.
    std::vector<std::vector<std::string>> Ed2kRuns() const;
    // The hashes the pretended aMule lists, in the order they were added.
    std::vector<std::string> Listed() const;
    // What is left in the temporary folder (TMPDIR points into the test folder while
    // the fake lives).
    std::vector<std::string> TemporaryFilesLeft() const;

    static std::string ReadFile(const std::string& path);

private:
    std::string FRoot;
    std::string FHome;
    std::string FBin;
    std::string FState;
    std::string FSavedTmp;
    bool FHadTmp = false;
};

// "ed2k://|file|<name>|<size>|<hash>|/"
std::string FileLink(const std::string& name, const std::string& hash, int size = 1000);
// A hash of 32 hexadecimal digits made from a number.
std::string HashOf(int n);
