// The agent against a real amuled. The daemon runs with every outside connection off
// and listens on 127.0.0.1 only; where the system allows it the whole test process
// first moves into a network namespace of its own with nothing but loopback up, so
// not one packet can leave the machine. Either way the test checks at its end that
// every socket amuled holds is a loopback one.
#include "download/AmuleAgent.h"
#include "download/AmulecmdOutput.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
using TClock = std::chrono::steady_clock;

// The EC password and its MD5, the form in which aMule keeps it.
constexpr const char* EcPasswordMd5 = "5ebe2294ecd0e0f08eab7690d2a6ee69";   // MD5("secret")

// ---- the network namespace --------------------------------------------------------

// Brings the loopback interface of the current namespace up.
bool LoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

// Runs before any test, while the process has one thread: everything the tests start
// (amuled, amulecmd, ed2k) inherits the namespace.
class TLoopbackOnlyNetwork : public ::testing::Environment {
public:
    void SetUp() override {
        if (unshare(CLONE_NEWNET) != 0) {
            std::cout << "[ network  ] no namespace of our own (" << std::strerror(errno)
                      << "): amuled runs on 127.0.0.1 with every outside connection off\n";
            return;
        }
        ASSERT_TRUE(LoopbackUp()) << "loopback of the new namespace stays down";
        std::cout << "[ network  ] in a network namespace of our own with only loopback up\n";
    }
};
[[maybe_unused]] const auto* const Isolation = ::testing::AddGlobalTestEnvironment(new TLoopbackOnlyNetwork);

// ---- small helpers -----------------------------------------------------------------

int FreeLoopbackPort(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileLink(const std::string& name, int n) {
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032X", n);
    return "ed2k://|file|" + name + "|" + std::to_string(1000 + n) + "|" + hash + "|/";
}

// ---- the daemon --------------------------------------------------------------------

class TAmuled {
public:
    explicit TAmuled(const std::string& root)
        : FFolder(root + "amule/"), FEcPort(FreeLoopbackPort(SOCK_STREAM)) {
        ForceDirectories(FFolder);
        WriteText(FFolder + "amule.conf", Config(FreeLoopbackPort(SOCK_STREAM), FreeLoopbackPort(SOCK_DGRAM)));
    }
    ~TAmuled() { Stop(); }

    // Starts `amuled -c FOLDER` and waits until its External Connections accept.
    void Start(const std::string& home) {
        const std::string program = FindProgram("amuled");
        ASSERT_FALSE(program.empty()) << "amuled (amule-daemon) is not installed";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = FFolder + "amuled.out";
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> arguments = {program, "-c", FFolder};
        std::vector<std::string> environment = {"HOME=" + home, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
        std::vector<char*> argv, envp;
        for (std::string& a : arguments) argv.push_back(a.data());
        for (std::string& e : environment) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const auto started = TClock::now();
        const int error = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0) << "amuled not started";
        while (!Accepts(FEcPort) && TClock::now() - started < std::chrono::seconds(20) && Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(Accepts(FEcPort)) << "amuled's External Connections never opened:\n" << ReadText(log);
        std::cout << "[ amuled   ] External Connections open after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started).count()
                  << " ms\n";
    }

    // Ends amuled, known by its process id: a polite SIGTERM, then SIGKILL after 20 s.
    void Stop() {
        if (!Running()) return;
        const auto asked = TClock::now();
        kill(FPid, SIGTERM);
        int status = 0;
        while (waitpid(FPid, &status, WNOHANG) == 0) {
            if (TClock::now() - asked > std::chrono::seconds(20)) {
                kill(FPid, SIGKILL);
                waitpid(FPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::cout << "[ amuled   ] stopped "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - asked).count()
                  << " ms after SIGTERM\n";
        FPid = -1;
    }

    // Reaps amuled if it has ended, so its id is never signalled once it may be reused.
    bool Running() {
        if (FPid > 0 && waitpid(FPid, nullptr, WNOHANG) != 0) FPid = -1;
        return FPid > 0;
    }
    pid_t Pid() const { return FPid; }
    const std::string& Folder() const { return FFolder; }
    int EcPort() const { return FEcPort; }

private:
    // Every outside connection off: no server, no Kad, no UDP, no UPnP, no version
    // check, no server list or IP filter or GeoIP download, no web server; both TCP
    // listeners on 127.0.0.1.
    std::string Config(int tcpPort, int udpPort) const {
        return "[eMule]\n"
               "Nick=tallowfen-test\n"
               "Port=" + std::to_string(tcpPort) + "\n"
               "UDPPort=" + std::to_string(udpPort) + "\n"
               "UDPEnable=0\n"
               "Address=127.0.0.1\n"
               "Autoconnect=0\n"
               "Reconnect=0\n"
               "ConnectToKad=0\n"
               "ConnectToED2K=0\n"
               "UPnPEnabled=0\n"
               "NewVersionCheck=0\n"
               "Serverlist=0\n"
               "AddServerListFromServer=0\n"
               "AddServerListFromClient=0\n"
               "IPFilterAutoLoad=0\n"
               "GeoIPEnabled=0\n"
               "TempDir=" + FFolder + "Temp\n"
               "IncomingDir=" + FFolder + "Incoming\n"
               "OSDirectory=" + FFolder + "\n"
               "[ExternalConnect]\n"
               "AcceptExternalConnections=1\n"
               "ECAddress=127.0.0.1\n"
               "ECPort=" + std::to_string(FEcPort) + "\n"
               "ECPassword=" + EcPasswordMd5 + "\n"
               "UPnPECEnabled=0\n"
               "[WebServer]\n"
               "Enabled=0\n"
               "UPnPWebServerEnabled=0\n";
    }

    std::string FFolder;
    int FEcPort;
    pid_t FPid = -1;
};

// Addresses as /proc/net writes them: IPv4 as one 32-bit word, IPv6 as four, each in
// the machine's byte order.
bool IsLoopback(const std::string& hexAddress) {
    if (hexAddress.size() == 8)
        return (ntohl(static_cast<std::uint32_t>(std::stoul(hexAddress, nullptr, 16))) >> 24) == 127;
    return hexAddress == "00000000000000000000000001000000";   // ::1
}

bool IsUnspecified(const std::string& hexAddress) {
    return hexAddress.find_first_not_of('0') == std::string::npos;
}

// The sockets of the process (found through /proc/PID/fd in its own view of /proc/net)
// that are not bound to loopback or are connected elsewhere.
std::vector<std::string> SocketsOffLoopback(pid_t pid, std::size_t& socketCount) {
    std::set<std::string> inodes;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd/";
    if (DIR* dir = opendir(fdFolder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            char target[256] = {};
            if (readlink((fdFolder + entry->d_name).c_str(), target, sizeof target - 1) > 0 &&
                std::strncmp(target, "socket:[", 8) == 0)
                inodes.insert(std::string(target + 8, std::strlen(target) - 9));
        }
        closedir(dir);
    }
    std::vector<std::string> offLoopback;
    socketCount = 0;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6", "raw", "raw6"}) {
        std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/net/" + table));
        std::string line;
        std::getline(lines, line);   // the header
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.count(inode) == 0) continue;
            ++socketCount;
            const std::string localAddress = local.substr(0, local.find(':'));
            const std::string remoteAddress = remote.substr(0, remote.find(':'));
            // Bound to loopback, and connected to loopback if connected at all.
            if (!IsLoopback(localAddress) || !(IsLoopback(remoteAddress) || IsUnspecified(remoteAddress)))
                offLoopback.push_back(std::string(table) + " " + local + " -> " + remote);
        }
    }
    return offLoopback;
}

class AmuleEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = GetSystemTempDir() + "tf-amuled-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = pattern + "/";
        ForceDirectories(Root + "home");
        daemon = std::make_unique<TAmuled>(Root);
        ASSERT_NO_FATAL_FAILURE(daemon->Start(Root + "home"));
        // amulecmd's own settings, as a user who ran "amulecmd --create-config-from" has them.
        RemoteFolder = Root + "remote/";
        ForceDirectories(RemoteFolder);
        const std::string remoteConf = "Locale=\n[EC]\nHost=127.0.0.1\nPort=" + std::to_string(daemon->EcPort()) +
                                       "\nPassword=" + EcPasswordMd5 + "\n";
        WriteText(RemoteFolder + "remote.conf", remoteConf);
        // The test's own look at the download list.
        ForceDirectories(Root + "query/.aMule");
        WriteText(Root + "query/.aMule/remote.conf", remoteConf);
    }
    void TearDown() override {
        if (daemon && daemon->Running()) {
            std::size_t sockets = 0;
            const std::vector<std::string> off = SocketsOffLoopback(daemon->Pid(), sockets);
            EXPECT_TRUE(off.empty()) << "amuled holds sockets off loopback: " << ::testing::PrintToString(off);
            EXPECT_GE(sockets, 2u);   // the two listeners at least: the look did see them
        }
        if (daemon) daemon->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }

    // The hashes amuled lists now, asked with amulecmd itself.
    std::set<std::string> Listed() const {
        const TProcessResult result =
            RunProcess({{FindProgram("amulecmd")}, {"LC_ALL=C.UTF-8", "HOME=" + Root + "query"}, "show dl\n", 30000});
        const auto answers = SessionAnswers(result.Output);
        return answers.empty() ? std::set<std::string>() : ListedHashes(answers.front());
    }

    // Waits, for a bounded time, until amuled lists every hash.
    bool EventuallyListed(const std::vector<std::string>& links) const {
        const auto until = TClock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::set<std::string> listed = Listed();
            bool all = true;
            for (const std::string& link : links) all = all && listed.count(Ed2kFileHash(link)) == 1;
            if (all) return true;
            if (TClock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static std::string CommitError(const TAmuleAgentSettings& settings, const std::vector<std::string>& links,
                                   const std::string& via, std::size_t* queued = nullptr) {
        try {
            auto agent = CreateAmuleAgent(settings);
            EXPECT_EQ(agent->Via(), via);
            for (const std::string& link : links) agent->AddTask(Utf8ToUtf16(link));
            const std::size_t count = agent->CommitTasks();
            if (queued != nullptr) *queued = count;
        } catch (const EDownloadAgentError& error) {
            return error.what();
        }
        return "";
    }

    std::string Root;
    std::string RemoteFolder;
    std::unique_ptr<TAmuled> daemon;
};
}  // namespace

TEST_F(AmuleEndToEndTest, ExternalConnectionsHandTheLinksOverAndAmuleListsThem) {
    const std::string longLink = FileLink(std::string(2100, 'L') + ".avi", 3);
    const std::vector<std::string> fromAmuleConf = {FileLink("first%20file.avi", 1), FileLink("中文名.mkv", 2),
                                                    longLink};
    std::size_t queued = 0;
    EXPECT_EQ(CommitError({daemon->Folder()}, fromAmuleConf, "ec", &queued), "");
    EXPECT_EQ(queued, 3u);
    const std::set<std::string> listed = Listed();
    for (const std::string& link : fromAmuleConf) EXPECT_EQ(listed.count(Ed2kFileHash(link)), 1u) << link;

    // amulecmd's own settings; a link already listed is taken again without a second entry.
    const std::vector<std::string> fromRemoteConf = {FileLink("third.avi", 4), fromAmuleConf[0]};
    EXPECT_EQ(CommitError({RemoteFolder}, fromRemoteConf, "ec"), "");
    EXPECT_EQ(Listed().size(), 4u);
}

TEST_F(AmuleEndToEndTest, RefusalsOfARealAmuleAreTold) {
    EXPECT_EQ(CommitError({daemon->Folder()}, {"ed2k://|file|bad|", FileLink("good.avi", 5)}, "ec"),
              "aMule refused 1 of 2 links: ed2k://|file|bad|: Request failed with the following error: Invalid "
              "link or already on list.");
    EXPECT_EQ(Listed(), std::set<std::string>{Ed2kFileHash(FileLink("good.avi", 5))});

    WriteText(RemoteFolder + "remote.conf", "[EC]\nHost=127.0.0.1\nPort=" + std::to_string(daemon->EcPort()) +
                                                "\nPassword=0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(CommitError({RemoteFolder}, {FileLink("other.avi", 6)}, "ec"),
              "aMule's External Connections refused the password set in " + RemoteFolder + "remote.conf");
}

TEST_F(AmuleEndToEndTest, TheEd2kCommandQueuesTheLinksForTheRunningAmule) {
    TAmuleAgentSettings settings{daemon->Folder()};
    settings.AmulecmdProgram = Root + "no-amulecmd";   // as on a machine without External Connections
    const std::vector<std::string> links = {FileLink("via%20ed2k.avi", 7), FileLink("中文二.avi", 8)};
    std::size_t queued = 0;
    EXPECT_EQ(CommitError(settings, links, "ed2k", &queued), "");
    EXPECT_EQ(queued, 2u);
    EXPECT_TRUE(EventuallyListed(links));
}
