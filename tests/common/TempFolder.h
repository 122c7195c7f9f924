/*
 * Gives each test its own directory made by mkdtemp. The test can write files there as raw bytes
 * and read them back whole. The directory tree is deleted when the object goes out of scope, and
 * copying is disabled so the tree has a single owner.
 */
#pragma once
// A fresh folder under the system temporary folder, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TTempFolder {
public:
    TTempFolder() {
        // mkdtemp replaces the XXXXXX in place, so the buffer behind pattern.data() must be
        // writable and afterwards holds the real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowfen-common-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = pattern + "/";
    }
    ~TTempFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // With a trailing "/".
    const std::string& Path() const { return FPath; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = FPath + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string FPath;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
