// tallowfen-cli fetch: one GET (or POST) with the HTTP client's defaults, the body
// to standard output as it arrived, the outcome on standard error.
#include "cli/CliCommand.h"
#include "http/HttpCli.h"
#include "platform/Streams.h"
#include "platform/TextCodec.h"

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// Exit status for a request that threw, kept apart from CliUsageError's 2 for wrong arguments.
constexpr int FetchFailed = 3;

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // All of the text must be the number: for "30s", from_chars stops at 's', ptr falls short of
    // end and the option is refused; an empty text is refused too.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

int RunFetch(const std::vector<std::string>& args);

const TCliCommand FetchCommand{
    "fetch",
    "fetch [--referer R] [--agent A] [--post FILE] [--timeout S] [--max-relocations N] URL",
    "GET (or POST the file's bytes to) URL; the body to stdout, \"HTTP <status> <reason>\" to stderr",
    RunFetch,
};
const TCliCommandRegistration Registration(FetchCommand);

int RunFetch(const std::vector<std::string>& args) {
    THttpCli client;
    std::optional<std::string> postFile;
    std::optional<std::string> url;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option given as the last argument has no value, so it matches no branch that takes
        // one and ends in the usage line.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--referer" && hasValue) {
            client.Reference = AnsiToUnicode(args[++i]);
        } else if (arg == "--agent" && hasValue) {
            client.Agent = AnsiToUnicode(args[++i]);
        } else if (arg == "--post" && hasValue) {
            postFile = args[++i];
        } else if (arg == "--timeout" && hasValue) {
            if (!ParseNumber(args[++i], client.Timeout))
                return CliUsage(FetchCommand);
        } else if (arg == "--max-relocations" && hasValue) {
            if (!ParseNumber(args[++i], client.LocationChangeMaxCount))
                return CliUsage(FetchCommand);
        } else if (!arg.starts_with("--") && !url) {
            url = arg;
        } else {
            return CliUsage(FetchCommand);
        }
    }
    if (!url)
        return CliUsage(FetchCommand);
    client.URL = AnsiToUnicode(*url);

    std::unique_ptr<TFileStream> postBody;
    if (postFile) {
        try {
            postBody = std::make_unique<TFileStream>(*postFile, TFileStream::Mode::OpenRead);
        } catch (const EStreamError& e) {
            std::cerr << "tallowfen-cli fetch: cannot read " << *postFile << ": " << e.what() << "\n";
            return CliUsageError;
        }
        // postBody keeps owning the stream and lives until the request below has ended.
        client.SendStream = postBody.get();
    }

    // Kept in memory until the end: a relocation takes back what its response wrote.
    TMemoryStream body;
    client.RcvdStream = &body;
    std::optional<EHttpException> failure;
    try {
        // Whether a body file was given picks POST or GET.
        postBody ? client.Post() : client.Get();
    } catch (const EHttpException& e) {
        // Caught and kept rather than passed up, so the body received so far and the status line
        // are still written before the failure is reported.
        failure = e;
    }
    // The bytes go out unconverted, whatever the page's encoding, so standard output holds only
    // the body.
    std::cout.write(reinterpret_cast<const char*>(body.Data().data()), static_cast<std::streamsize>(body.Size()));
    std::cout.flush();
    // Written to standard error so it never mixes with the body; it is printed on failure as well.
    std::cerr << "HTTP " << client.StatusCode() << " " << Utf16ToUtf8(client.ReasonPhrase()) << "\n";
    if (failure) {
        std::cerr << "EHttpException " << failure->ErrorCode << ": " << failure->what() << "\n";
        return FetchFailed;
    }
    return 0;
}
}  // namespace
