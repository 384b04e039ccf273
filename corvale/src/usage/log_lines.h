#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "usage/needle.h"

namespace corvale::usage {

// Every line handed to a body has at least this many readable bytes after its end, so the JSON
// parser can read past it without a copy.
inline constexpr std::size_t linePadding = 64;

// The lines a read hands over: those that hold every needle. The anchor is searched across lines
// first (the first needle when none is given), so that lines without it cost only that search;
// a caller that gives one must want no line without it.
struct LineFilter {
    std::vector<Needle> needles;
    std::optional<Needle> anchor;
};

// Calls `body` with each complete line in [from, size at open) that passes the filter, and returns
// the offset just after the last "\n" read, or `from` (also when the file cannot be read). Reads
// with pread in large chunks: a file cut short while it is read only ends the read early.
std::int64_t scanLines(const std::filesystem::path& path, std::int64_t from, const LineFilter& filter,
                       const std::function<void(std::string_view)>& body);

}  // namespace corvale::usage
