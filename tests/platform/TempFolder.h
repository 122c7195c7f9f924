/*
 * Each test gets its own new folder, made with mkdtemp in SetUp and deleted in TearDown. Folder
 * keeps a trailing slash, so tests build paths as Folder + "name". The file helpers write and read
 * whole files as raw bytes. ReadFileForTest is public so plain TEST cases and free functions can
 * use it without a fixture.
 */
#pragma once
// A fresh folder under the temporary folder for one test, removed afterwards.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern must be a
        // writable buffer that ends in exactly those Xs.
        std::string pattern = GetSystemTempDir() + "tf-platform-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner rights are added back to the folder itself before removal, in case a test took
        // them away. Without them, remove_all could not empty the folder. Both calls report errors
        // through ignored, so TearDown never throws.
        std::filesystem::permissions(Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(Folder, ignored);
    }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string ReadFile(const std::string& path) { return ReadFileForTest(path); }

public:
    // Reads every byte up to end of file; a path that cannot be opened yields an empty string.
    static std::string ReadFileForTest(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

protected:

    std::string Folder;
};
