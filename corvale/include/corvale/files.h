#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

// Writes `bytes` to `path` atomically: a temporary file in the same folder, fsync, rename, then
// fsync of the folder. Creates the folder when missing. Returns false (leaving any old file in
// place) on failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or none when it cannot be read. Reads regular files only, up to `limit` bytes.
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    std::size_t limit = std::string::npos);

}  // namespace corvale
