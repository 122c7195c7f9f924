#pragma once
// A real amuled for end-to-end tests, kept off the network: every outside connection
// is off in its amule.conf and both its listeners are on 127.0.0.1; where the system
// allows it the test process first moves into a network namespace of its own with
// nothing but loopback up (EnterLoopbackOnlyNetwork), so not one packet can leave the
// machine. SocketsOffLoopback lets a test check at its end that amuled holds no other
// socket.
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// The EC password's MD5, the form in which aMule keeps it: MD5("secret").
extern const char* const EcPasswordMd5;

// Moves the calling thread (and so everything it starts afterwards) into a network
// namespace of its own and brings its loopback up; says on standard output what it
// did. Call it before any thread that must share the namespace is started.
void EnterLoopbackOnlyNetwork();

int FreeLoopbackPort(int type);
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

class TAmuled {
public:
    // Writes the configuration into ROOT/amule/.
    explicit TAmuled(const std::string& root);
    ~TAmuled();
    TAmuled(const TAmuled&) = delete;
    TAmuled& operator=(const TAmuled&) = delete;

    // Starts `amuled -c FOLDER` and waits until its External Connections accept
    // (gtest assertions: use ASSERT_NO_FATAL_FAILURE).
    void Start(const std::string& home);
    // Ends amuled, known by its process id: a polite SIGTERM, then SIGKILL after 20 s.
    void Stop();
    // Reaps amuled if it has ended, so its id is never signalled once it may be reused.
    bool Running();
    pid_t Pid() const { return FPid; }
    const std::string& Folder() const { return FFolder; }
    int EcPort() const { return FEcPort; }

private:
    std::string Config(int tcpPort, int udpPort) const;

    std::string FFolder;
    int FEcPort;
    pid_t FPid = -1;
};

// The sockets of the process (found through /proc/PID/fd in its own view of /proc/net)
// that are not bound to loopback or are connected elsewhere; `socketCount` gets how
// many sockets were looked at.
std::vector<std::string> SocketsOffLoopback(pid_t pid, std::size_t& socketCount);

// The hashes of the files amuled lists now, asked with amulecmd with HOME=`home`
// (whose .aMule/remote.conf names the daemon).
std::set<std::string> AmuledListedHashes(const std::string& home);
