// THttpCli against libcurl's easy interface, both on HTTP/1.0 with a new connection
// per request, against one local server in the same run:
//   (a) 1,000 sequential GETs of a 20 KB page,
//   (b) one GET of a 64 MiB body into memory.
// Each measurement runs in a child process of its own (this program, started again),
// so that its CPU time and peak memory are the client's alone; the server stays here.
#include "http/HttpCli.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn, so each child runs with this process's environment.
extern char** environ;

namespace {
// 20,000 bytes for the page, while the big body is 64 × 1024 × 1024 = 67,108,864 bytes.
constexpr std::size_t PageSize = 20 * 1000;
constexpr int PageCount = 1000;
constexpr std::size_t BigBodySize = 64 * 1024 * 1024;
constexpr int Rounds = 3;

// A complete HTTP/1.0 response whose Content-Length equals the body size; the body cycles through
// 'a'..'z', so byte 27 is 'b'.
std::string Response(std::size_t bodySize) {
    std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                           std::to_string(bodySize) + "\r\n\r\n";
    response.reserve(response.size() + bodySize);
    for (std::size_t i = 0; i < bodySize; ++i)
        response += static_cast<char>('a' + i % 26);
    return response;
}

// Answers every connection with the page or the big body, by the request path.
class TBenchServer {
public:
    // Both responses are built once, before the thread starts, so serving a request only sends
    // bytes; the 64 MiB copy lives in this process, not in the children.
    TBenchServer() : FPage(Response(PageSize)), FBig(Response(BigBodySize)) {
        // The address leaves the port at zero, so the kernel picks a free one; getsockname writes
        // it back into address.
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListen, 128) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        FPort = ntohs(address.sin_port);
        // Started last, after FListen and FPort are set, because Loop uses the socket.
        FThread = std::thread([this] { Loop(); });
    }
    ~TBenchServer() {
        // Set before shutdown: once shutdown makes accept fail, the loop sees the flag and exits;
        // join comes before close so the thread has stopped using the socket.
        FStopping = true;
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }

private:
    void Loop() {
        while (!FStopping) {
            // A failed accept just retries, unless stopping has been requested.
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string request;
            char buffer[4096];
            // Reads until the blank line ending the headers, or until the peer closes or fails;
            // anything after the headers is ignored.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // The trailing space makes only the exact path /big select the large body; every other
            // request gets the page.
            const std::string& response = request.starts_with("GET /big ") ? FBig : FPage;
            for (std::size_t sent = 0; sent < response.size();) {
                // MSG_NOSIGNAL turns a client that closes early into a send error instead of a
                // SIGPIPE that would end this process. The loop resends after partial writes, and
                // closing the socket ends the HTTP/1.0 response.
                const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }

    const std::string FPage;
    const std::string FBig;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

// Throws with the given text; main catches it, prints it and exits with 1.
void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

struct TFigures {
    double WallMs = 0;
    double CpuMs = 0;
    long PeakKiB = 0;
    long BaseKiB = 0;   // resident before the work began
};

// User plus system CPU time of this process in milliseconds; for example, 1 s and 500,000 µs in
// total give 1,500 ms.
double CpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// From /proc rather than getrusage: a child started by posix_spawn would report the
// parent's peak (with the server's 64 MiB) as its own.
long StatusKiB(const char* field) {
    // Every line is scanned and the last match wins; atol skips the spaces after the field name.
    // If no line matches, kib stays -1 and Check throws.
    FILE* status = std::fopen("/proc/self/status", "r");
    Check(status != nullptr, "no /proc/self/status");
    char line[256];
    long kib = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0)
            kib = std::atol(line + length);
    std::fclose(status);
    Check(kib >= 0, field);
    return kib;
}

// VmHWM is the peak resident set size of this process, in KiB.
long PeakKiB() { return StatusKiB("VmHWM:"); }

// One client for all requests; the body is cleared before each Get, so the size check applies to
// that page alone.
void OursPages(const std::string& url) {
    THttpCli client;
    TMemoryStream body;
    client.URL = Utf8ToUtf16(url);
    client.RcvdStream = &body;
    for (int i = 0; i < PageCount; ++i) {
        body.Clear();
        client.Get();
        Check(body.Size() == static_cast<std::int64_t>(PageSize), "short page");
    }
}

void OursBig(const std::string& url) {
    THttpCli client;
    TMemoryStream body;
    client.URL = Utf8ToUtf16(url);
    client.RcvdStream = &body;
    client.Get();
    Check(body.Size() == static_cast<std::int64_t>(BigBodySize), "short body");
}

// libcurl's write callback: returning size * count tells libcurl every byte was taken, and any
// other count would abort the transfer.
std::size_t AppendToVector(char* data, std::size_t size, std::size_t count, void* target) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(target);
    bytes.insert(bytes.end(), data, data + size * count);
    return size * count;
}

// HTTP/1.0 and FORBID_REUSE give one new connection per request, as THttpCli uses. The body is
// passed as WRITEDATA, so it must outlive every perform on this handle.
CURL* CurlHandle(const std::string& url, std::vector<std::uint8_t>& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; Tallowfen)");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToVector);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    return curl;
}

void CurlPages(const std::string& url) {
    std::vector<std::uint8_t> body;
    CURL* curl = CurlHandle(url, body);
    for (int i = 0; i < PageCount; ++i) {
        body.clear();
        Check(curl_easy_perform(curl) == CURLE_OK && body.size() == PageSize, "curl page failed");
    }
    curl_easy_cleanup(curl);
}

void CurlBig(const std::string& url) {
    std::vector<std::uint8_t> body;
    CURL* curl = CurlHandle(url, body);
    Check(curl_easy_perform(curl) == CURLE_OK && body.size() == BigBodySize, "curl body failed");
    curl_easy_cleanup(curl);
}

// The child: one measurement, printed as one line for the parent.
int RunChild(const std::string& client, const std::string& work, const std::string& port) {
    // Called for both clients, so the curl children and THttpCli children start from the same
    // library setup.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string root = "http://127.0.0.1:" + port;
    TFigures figures;
    // Resident size before any work; Report subtracts it from the peak to get the growth.
    figures.BaseKiB = StatusKiB("VmRSS:");
    const double cpuStart = CpuMs();
    const auto wallStart = std::chrono::steady_clock::now();
    // Any work other than "pages" means the big body, and any client other than "ours" means
    // libcurl.
    if (work == "pages")
        client == "ours" ? OursPages(root + "/page") : CurlPages(root + "/page");
    else
        client == "ours" ? OursBig(root + "/big") : CurlBig(root + "/big");
    figures.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    figures.CpuMs = CpuMs() - cpuStart;
    figures.PeakKiB = PeakKiB();
    // One line with four fields; Measure reads them back in this order with sscanf.
    std::printf("%.3f %.3f %ld %ld\n", figures.WallMs, figures.CpuMs, figures.PeakKiB, figures.BaseKiB);
    curl_global_cleanup();
    return 0;
}

// Spawns this program in child mode with its stdout redirected into a pipe, waits for it to exit,
// and parses the one line it prints.
TFigures Measure(const char* self, const std::string& client, const std::string& work, int port) {
    int pipeFds[2];
    Check(::pipe(pipeFds) == 0, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string portText = std::to_string(port);
    // Five arguments, matching the argc == 5 check in main: program, --child, client, work, port.
    std::vector<std::string> args = {self, "--child", client, work, portText};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so self must be a path it can open as given.
    Check(::posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) == 0, "spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A nonzero exit status or death by a signal throws.
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "child failed");
    TFigures figures;
    Check(std::sscanf(output.c_str(), "%lf %lf %ld %ld", &figures.WallMs, &figures.CpuMs, &figures.PeakKiB,
                      &figures.BaseKiB) == 4,
          "child output");
    return figures;
}

// The median of the rounds by wall time, with its own CPU and memory figures.
TFigures Median(std::vector<TFigures> rounds) {
    std::sort(rounds.begin(), rounds.end(), [](const TFigures& a, const TFigures& b) { return a.WallMs < b.WallMs; });
    // The middle element after sorting by wall time; with 3 rounds this is index 1, and with an
    // even count it is the upper of the two middle rounds.
    return rounds[rounds.size() / 2];
}

// Prints both clients' figures and their ratios. With a body size, growth is also shown per body
// byte: 128 MiB of growth for a 64 MiB body prints 2.00.
void Report(const char* title, const TFigures& ours, const TFigures& curl, std::size_t bodySize) {
    const auto mib = [](long kib) { return kib / 1024.0; };
    std::printf("%s\n", title);
    std::printf("  %-8s %10s %10s %12s %14s\n", "client", "wall ms", "cpu ms", "peak MiB", "growth MiB");
    for (const auto& [name, f] : {std::pair<const char*, const TFigures&>{"THttpCli", ours}, {"libcurl", curl}})
        std::printf("  %-8s %10.1f %10.1f %12.1f %14.1f\n", name, f.WallMs, f.CpuMs, mib(f.PeakKiB),
                    mib(f.PeakKiB - f.BaseKiB));
    std::printf("  ratio ours/curl: wall %.2f, cpu %.2f, peak memory %.2f\n", ours.WallMs / curl.WallMs,
                ours.CpuMs / curl.CpuMs, static_cast<double>(ours.PeakKiB) / static_cast<double>(curl.PeakKiB));
    if (bodySize > 0)
        std::printf("  memory growth in bodies: ours %.2f, curl %.2f\n",
                    (ours.PeakKiB - ours.BaseKiB) * 1024.0 / static_cast<double>(bodySize),
                    (curl.PeakKiB - curl.BaseKiB) * 1024.0 / static_cast<double>(bodySize));
}
}  // namespace

int main(int argc, char** argv) {
    try {
        // Child mode: one measurement, with no server.
        if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
            return RunChild(argv[2], argv[3], argv[4]);
        // One server for the whole run, kept alive until every child has finished.
        TBenchServer server;
        std::printf("THttpCli vs libcurl %s, HTTP/1.0, a new connection per request, median of %d rounds\n\n",
                    curl_version_info(CURLVERSION_NOW)->version, Rounds);
        for (const std::string work : {"pages", "big"}) {
            std::vector<TFigures> ours, curl;
            // THttpCli and libcurl take turns within each round, so a slow spell on the machine
            // falls on both.
            for (int round = 0; round < Rounds; ++round) {
                ours.push_back(Measure(argv[0], "ours", work, server.Port()));
                curl.push_back(Measure(argv[0], "curl", work, server.Port()));
            }
            if (work == "pages")
                Report("(a) 1,000 sequential GETs of a 20 KB page", Median(ours), Median(curl), 0);
            else
                Report("(b) one GET of a 64 MiB body into memory", Median(ours), Median(curl), BigBodySize);
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "http_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
