/*
 * Runs a private amuled for the end-to-end tests and looks at what it holds. The test process may
 * first enter a network namespace of its own with only loopback brought up. TAmuled's constructor
 * picks free loopback ports and writes amule.conf with every outside connection off. Start spawns
 * the daemon with a bare environment and polls until its External Connections port accepts. Stop
 * sends SIGTERM and falls back to SIGKILL after 20 seconds. SocketsOffLoopback matches the
 * daemon's socket inodes against the /proc/net tables, and AmuledListedHashes asks amulecmd for
 * the download list.
 */
#include "AmuledFixture.h"

#include "download/AmulecmdOutput.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
using TClock = std::chrono::steady_clock;

// Brings the loopback interface of the current namespace up.
bool LoopbackUp() {
    // Any socket serves as the handle for interface ioctls. The flags are read first so that
    // adding IFF_UP keeps the others. Any failing step gives false.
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

// True once something listens on that loopback port. Start polls it for amuled's External
// Connections listener.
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

// Addresses as /proc/net writes them: IPv4 as one 32-bit word, IPv6 as four, each in
// the machine's byte order.
bool IsLoopback(const std::string& hexAddress) {
    if (hexAddress.size() == 8)
        return (ntohl(static_cast<std::uint32_t>(std::stoul(hexAddress, nullptr, 16))) >> 24) == 127;
    return hexAddress == "00000000000000000000000001000000";   // ::1
}

// The all-zero address, which a listening or unconnected socket shows as its remote end.
bool IsUnspecified(const std::string& hexAddress) {
    return hexAddress.find_first_not_of('0') == std::string::npos;
}

}  // namespace

// Written into amule.conf as ECPassword and into every remote.conf the tests write, so amulecmd
// and amuled agree.
const char* const EcPasswordMd5 = "5eb65d433a752f20d1da4eb86c784c8a";

void EnterLoopbackOnlyNetwork() {
    // This fails without the privilege to create a namespace. The run then relies only on amuled's
    // own settings.
    if (unshare(CLONE_NEWNET) != 0) {
        std::cout << "[ network  ] no namespace of our own (" << std::strerror(errno)
                  << "): amuled runs on 127.0.0.1 with every outside connection off\n";
        return;
    }
    // A fresh network namespace starts with loopback down, so amuled could not even listen on
    // 127.0.0.1.
    ASSERT_TRUE(LoopbackUp()) << "loopback of the new namespace stays down";
    std::cout << "[ network  ] in a network namespace of our own with only loopback up\n";
}

// Binding to port 0 lets the kernel pick a free port, which is then read back. Gives 0 if bind or
// getsockname fails. The type is SOCK_STREAM or SOCK_DGRAM.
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

void WriteText(const std::string& path, const std::string& text) {
    // Binary and truncating, so the file holds exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Gives an empty string when the file cannot be opened.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The EC port is kept because Start polls it and the tests write it into remote.conf. The ed2k TCP
// and UDP ports only go into amule.conf.
TAmuled::TAmuled(const std::string& root)
    : FFolder(root + "amule/"), FEcPort(FreeLoopbackPort(SOCK_STREAM)) {
    ForceDirectories(FFolder);
    WriteText(FFolder + "amule.conf", Config(FreeLoopbackPort(SOCK_STREAM), FreeLoopbackPort(SOCK_DGRAM)));
}

TAmuled::~TAmuled() { Stop(); }

void TAmuled::Start(const std::string& home) {
    const std::string program = FindProgram("amuled");
    ASSERT_FALSE(program.empty()) << "amuled (amule-daemon) is not installed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = FFolder + "amuled.out";
    // amuled's stdout and stderr go to amuled.out, which is shown if External Connections never
    // open.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> arguments = {program, "-c", FFolder};
    // HOME points at the test's own folder, and the environment holds nothing else from the test
    // process.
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
    // The wait also ends early when amuled exits, so a crash fails fast instead of after 20
    // seconds.
    while (!Accepts(FEcPort) && TClock::now() - started < std::chrono::seconds(20) && Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Accepts(FEcPort)) << "amuled's External Connections never opened:\n" << ReadText(log);
    std::cout << "[ amuled   ] External Connections open after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started).count()
              << " ms\n";
}

void TAmuled::Stop() {
    if (!Running()) return;
    const auto asked = TClock::now();
    kill(FPid, SIGTERM);
    int status = 0;
    // WNOHANG returns 0 while amuled still runs. Any other result means it was reaped or is gone.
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

// Reaps an exited daemon and forgets its pid, so Stop and later checks never signal a stale pid.
bool TAmuled::Running() {
    if (FPid > 0 && waitpid(FPid, nullptr, WNOHANG) != 0) FPid = -1;
    return FPid > 0;
}

// Every outside connection off: no server, no Kad, no UDP, no UPnP, no version
// check, no server list or IP filter or GeoIP download, no web server; both TCP
// listeners on 127.0.0.1.
std::string TAmuled::Config(int tcpPort, int udpPort) const {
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

std::vector<std::string> SocketsOffLoopback(pid_t pid, std::size_t& socketCount) {
    std::set<std::string> inodes;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd/";
    if (DIR* dir = opendir(fdFolder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            char target[256] = {};
            // Each fd link reading "socket:[N]" contributes N. The slice drops the "socket:["
            // prefix and the closing bracket.
            if (readlink((fdFolder + entry->d_name).c_str(), target, sizeof target - 1) > 0 &&
                std::strncmp(target, "socket:[", 8) == 0)
                inodes.insert(std::string(target + 8, std::strlen(target) - 9));
        }
        closedir(dir);
    }
    std::vector<std::string> offLoopback;
    socketCount = 0;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6", "raw", "raw6"}) {
        // These tables belong to amuled's network namespace, so they can hold other processes'
        // sockets. Only the inodes found above are counted.
        std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/net/" + table));
        std::string line;
        std::getline(lines, line);   // the header
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // In these tables the inode is the tenth whitespace-separated field.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.count(inode) == 0) continue;
            ++socketCount;
            // Each address is written as hex address, then ':' and the port, and only the address
            // part is checked.
            const std::string localAddress = local.substr(0, local.find(':'));
            const std::string remoteAddress = remote.substr(0, remote.find(':'));
            // Bound to loopback, and connected to loopback if connected at all.
            if (!IsLoopback(localAddress) || !(IsLoopback(remoteAddress) || IsUnspecified(remoteAddress)))
                offLoopback.push_back(std::string(table) + " " + local + " -> " + remote);
        }
    }
    return offLoopback;
}

std::set<std::string> AmuledListedHashes(const std::string& home) {
    // With HOME set to this folder, amulecmd reads .aMule/remote.conf under it. "show dl" goes in
    // on its input.
    const TProcessResult result =
        RunProcess({{FindProgram("amulecmd")}, {"LC_ALL=C.UTF-8", "HOME=" + home}, "show dl\n", 30000});
    const auto answers = SessionAnswers(result.Output);
    // No prompt means amulecmd never connected, so the list is empty.
    return answers.empty() ? std::set<std::string>() : ListedHashes(answers.front());
}
