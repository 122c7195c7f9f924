// tallowfen-demo-services: the site, the account service, the update server and the
// forum on 127.0.0.1, for the demo run and the end-to-end tests.
#include "DemoServices.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// The text printed for --help; it lists each option ParseArguments accepts.
const char* const Usage =
    "usage: tallowfen-demo-services [options]\n"
    "Serves the resource site, the account service, the update server and the forum on\n"
    "127.0.0.1 and prints their roots as one JSON line once they answer.\n"
    "  --site-port N, --account-port N, --update-port N, --forum-port N   (0: any free port; default 0)\n"
    "  --catalogue-size N        serve N resources (default 2400; the empty keyword finds them all)\n"
    "  --latency-ms N            delay every request by N milliseconds\n"
    "  --redirect-keyword TEXT   searching for TEXT answers with the site's redirect\n"
    "  --overload-items 1,2,...  these detail pages answer with the overload page\n"
    "  --overload-rate R         and this share (0 to 1) of all others\n"
    "  --version-text TEXT       the update description (default: the client's own version)\n"
    "  --no-version              the update description answers 404\n"
    "  --package-dir DIR         serve a package built from DIR\n"
    "  --package-root DIR        let /_control/update pack folders below DIR (default: none)\n"
    "  --package-version TEXT    the package trailer's version (default: the description)\n"
    "  --package-password TEXT   the package password\n"
    "  --account NAME:PASSWORD   one more account the login accepts (repeatable)\n"
    "  --until-stdin-closes      also stop when standard input reaches its end\n";

// A separate type lets main tell a bad command line (exit status 2) from a failure of the services
// themselves (status 1).
class TUsageError : public Exception {
public:
    using Exception::Exception;
};

// std::from_chars takes no leading blank or "+", and the whole text must be consumed. So "12abc"
// and "" are refused, and out-of-range values fail as well.
long long Number(std::string_view option, const std::string& text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw TUsageError(std::string(option) + " needs a whole number, not \"" + text + "\"");
    return value;
}

int Port(std::string_view option, const std::string& text)
{
    const long long port = Number(option, text);
    // 0 stays allowed and, as the usage says, picks any free port.
    if (port < 0 || port > 65535) throw TUsageError(std::string(option) + " needs a port from 0 to 65535");
    return static_cast<int>(port);
}

struct TArguments {
    TDemoOptions Options;
    bool UntilStdinCloses = false;
    bool Help = false;
};

TArguments ParseArguments(int argc, char** argv)
{
    TArguments arguments;
    TDemoOptions& options = arguments.Options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Takes the next argument as this option's value and moves i past it, so a value beginning
        // with "--" is never read as an option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw TUsageError(std::string(option) + " needs a value");
            return argv[++i];
        };
        // --help only sets a flag, and the rest of the line is still parsed. An unknown option
        // next to it still ends with status 2.
        if (option == "--help" || option == "-h") {
            arguments.Help = true;
        } else if (option == "--site-port") {
            options.SitePort = Port(option, value());
        } else if (option == "--account-port") {
            options.AccountPort = Port(option, value());
        } else if (option == "--update-port") {
            options.UpdatePort = Port(option, value());
        } else if (option == "--forum-port") {
            options.ForumPort = Port(option, value());
        } else if (option == "--catalogue-size") {
            const long long size = Number(option, value());
            if (size < 0 || size > 1000000) throw TUsageError("--catalogue-size takes 0 to 1000000");
            options.CatalogueSize = static_cast<int>(size);
        } else if (option == "--latency-ms") {
            options.Latency = std::chrono::milliseconds(Number(option, value()));
        } else if (option == "--redirect-keyword") {
            options.RedirectKeyword = value();
        } else if (option == "--overload-items") {
            const std::string list = value();
            std::size_t start = 0;
            // Splits at every comma, with the end of the text counting as one; example: "3,7"
            // inserts 3, then 7. An empty entry, as in "1,,2", after a trailing comma, or an empty
            // list, fails Number and ends the parse.
            while (start <= list.size()) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                const long long item = Number(option, list.substr(start, comma - start));
                if (item < 0 || item > 1000000) throw TUsageError("--overload-items takes numbers from 0 to 1000000");
                options.OverloadItems.insert(static_cast<int>(item));
                start = comma + 1;
            }
        } else if (option == "--overload-rate") {
            const std::string text = value();
            std::size_t used = 0;
            double rate = -1;
            try {
                // stod throws on text without a number and on overflow; used then stays 0, so the
                // check below refuses the text.
                rate = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // The negated range test also refuses NaN, since every comparison with it is false.
            // used must cover the whole text, so "0.5x" fails.
            if (used != text.size() || !(rate >= 0.0 && rate <= 1.0))
                throw TUsageError("--overload-rate needs a number from 0 to 1");
            options.OverloadRate = rate;
        } else if (option == "--version-text") {
            options.VersionText = value();
        } else if (option == "--no-version") {
            // Options apply in order: --no-version after --version-text wins, and a later
            // --version-text sets the text again.
            options.VersionText.reset();
        } else if (option == "--package-dir") {
            options.PackageDir = value();
        } else if (option == "--package-root") {
            options.PackageRoot = value();
        } else if (option == "--package-version") {
            options.PackageVersion = value();
        } else if (option == "--package-password") {
            options.PackagePassword = value();
        } else if (option == "--account") {
            const std::string account = value();
            const auto colon = account.find(':');
            // Splits at the first colon. The name may not be empty, but the password may be empty
            // and may itself hold colons.
            if (colon == std::string::npos || colon == 0) throw TUsageError("--account needs NAME:PASSWORD");
            options.Accounts.emplace_back(account.substr(0, colon), account.substr(colon + 1));
        } else if (option == "--until-stdin-closes") {
            arguments.UntilStdinCloses = true;
        } else {
            throw TUsageError("unknown option " + std::string(option));
        }
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    TArguments arguments;
    try {
        arguments = ParseArguments(argc, argv);
    } catch (const TUsageError& error) {
        std::cerr << "tallowfen-demo-services: " << error.Message() << " (see --help)\n";
        return 2;
    }
    if (arguments.Help) {
        std::cout << Usage;
        return 0;
    }

    // Every thread started from here on inherits the blocked stop signals; the main
    // thread alone takes them, with sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocking here, before TDemoServices starts its threads, is what makes those threads inherit
    // the mask. A stop signal then stays pending until sigwait takes it below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the services

    try {
        TDemoServices services(arguments.Options);
        // std::endl flushes, so a process reading standard output gets the roots line at once.
        std::cout << services.Roots().Json() << std::endl;

        if (arguments.UntilStdinCloses) {
            std::thread([] {
                char buffer[256];
                while (true) {
                    // Reads and discards input. End of file, or a read error other than an
                    // interrupted call, ends the loop.
                    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                    if (n == 0 || (n < 0 && errno != EINTR)) break;
                }
                // The signal goes to this process, where it is blocked and stays pending. The main
                // thread's sigwait then returns as it would for a signal from outside.
                kill(getpid(), SIGTERM);
            }).detach();
        }
        int received = 0;
        // Which stop signal arrived does not matter; each one leads to the same stop.
        sigwait(&stopSignals, &received);
        services.Stop();
    } catch (const std::exception& error) {
        // Any std::exception from starting or stopping the services ends the program with status
        // 1.
        std::cerr << "tallowfen-demo-services: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
