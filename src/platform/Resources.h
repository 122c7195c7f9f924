#pragma once
// Data embedded into the executable at build time, found by name. The build adds
// entries with tallowfen_embed_resources() (cmake), which registers them at start.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// An empty span when there is no resource of that name.
std::span<const std::uint8_t> FindResourceData(const std::string& name);

// Called by the generated registration code.
void RegisterResource(const char* name, const std::uint8_t* data, std::size_t size);
