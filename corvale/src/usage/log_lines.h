#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "usage/needle.h"

namespace corvale::usage {

// Every line handed to a body has at least this many readable bytes after its end, so the JSON
// parser can read past it without a copy.
inline constexpr std::size_t linePadding = 64;

// Calls `body` with each complete line in [from, size at open) that contains every needle, and
// returns the offset just after the last "\n" read, or `from` (also when the file cannot be read).
// Reads with pread in large chunks: a file cut short while it is read only ends the read early.
std::int64_t scanLines(const std::filesystem::path& path, std::int64_t from, const std::vector<Needle>& needles,
                       const std::function<void(std::string_view)>& body);

}  // namespace corvale::usage
