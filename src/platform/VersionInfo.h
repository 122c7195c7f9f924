#pragma once
// The fixed file version our executables carry in a section of their own
// (".tallowfen_version", written by the version note object of the build).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

using TFileVersion = std::array<std::uint16_t, 4>;

// The version embedded in any file; none when the file has no such section.
std::optional<TFileVersion> ReadFileVersion(const std::string& path);
