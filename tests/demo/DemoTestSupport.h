#pragma once
// Shared by the demo suites: one set of services per suite, fetches with
// cpp-httplib's client, and a scratch folder.
#include "DemoServices.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

struct TFetched {
    int Status = 0;
    std::string Body;
};

inline TFetched FetchGet(const std::string& root, const std::string& path)
{
    httplib::Client client(root);
    client.set_url_encode(false);   // paths go out exactly as the client would send them
    const auto result = client.Get(path);
    if (!result) return {-1, "request failed: " + httplib::to_string(result.error())};
    return {result->status, result->body};
}

inline TFetched FetchPost(const std::string& root, const std::string& path, const std::string& body,
                          const std::string& type = "application/x-www-form-urlencoded")
{
    httplib::Client client(root);
    client.set_url_encode(false);
    const auto result = client.Post(path, body, type);
    if (!result) return {-1, "request failed: " + httplib::to_string(result.error())};
    return {result->status, result->body};
}

inline std::size_t CountOf(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Services shared by the tests of one suite; each test starts from the default settings.
class TDemoServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartServices(TDemoOptions()); }
    static void StartServices(const TDemoOptions& options) { FServices = std::make_unique<TDemoServices>(options); }
    static void TearDownTestSuite() { FServices.reset(); }
    void SetUp() override
    {
        TDemoState& state = FServices->State();
        state.SetLatency(std::chrono::milliseconds(0));
        state.SetRedirectKeyword("");
        state.SetOverload({}, 0.0);
        state.ClearReceived();
    }
    static TDemoServices& Services() { return *FServices; }
    static const TDemoRoots& Roots() { return FServices->Roots(); }

    static inline std::unique_ptr<TDemoServices> FServices;
};

// A fresh folder for one test (below the temporary folder or the one given), removed afterwards.
class TScratch {
public:
    explicit TScratch(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "tallowfen-demo-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
    }
    ~TScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    const std::filesystem::path& Path() const { return FPath; }
    void Write(const std::string& relative, const std::string& content) const
    {
        const auto path = FPath / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    std::filesystem::path FPath;
};
