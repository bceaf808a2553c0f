// Files for fuzz targets whose readers take a path: one private root folder per process, set as
// HVQ9_ROOT before any reader looks, and the input written as a file under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace hvfuzz {

// Made on first use, removed when the process exits.
const std::filesystem::path& Root();

// Writes the bytes to the file, replacing it, and returns its path.
std::filesystem::path WriteFile(const std::filesystem::path& file, const std::uint8_t* data,
                                std::size_t size);
// The same for a file of the driver folder.
std::filesystem::path WriteDriverFile(std::string_view name, const std::uint8_t* data,
                                      std::size_t size);

}  // namespace hvfuzz
