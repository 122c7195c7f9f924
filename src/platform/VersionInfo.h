#pragma once
// The fixed file version our executables carry in a section of their own
// (".tallowfen_version", written by the version note object of the build).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

using TFileVersion = std::array<std::uint16_t, 4>;

// The version embedded in any file; none when the file has no such section.
std::optional<TFileVersion> ReadFileVersion(const std::string& path);

// Reads `size` bytes at `offset` of a file; false when the file has fewer.
using TFileReader = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;
// The same from any source of bytes, for files already in memory.
std::optional<TFileVersion> ReadFileVersionFrom(const TFileReader& read);
