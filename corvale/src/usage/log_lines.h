#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::usage {

// Every line handed to a body has at least this many readable bytes after its end, so the JSON
// parser can read past it without a copy.
inline constexpr std::size_t linePadding = 64;

// A byte string searched for in raw log bytes. Two of its rarer bytes are compared a block at a
// time where the processor allows, then the whole needle at each candidate.
class Needle {
public:
    explicit Needle(std::string_view text);
    // The first occurrence in [begin, end), or nullptr.
    const char* find(const char* begin, const char* end) const;
    bool in(std::string_view line) const { return find(line.data(), line.data() + line.size()) != nullptr; }
    std::string_view text() const { return text_; }

private:
    std::string text_;
    std::size_t first_ = 0;   // anchor positions within the text, first_ < second_
    std::size_t second_ = 0;
};

// Calls `body` with each complete line in [from, size at open) that contains every needle, and
// returns the offset just after the last "\n" read, or `from` (also when the file cannot be read).
// Reads with pread in large chunks: a file cut short while it is read only ends the read early.
std::int64_t scanLines(const std::filesystem::path& path, std::int64_t from, const std::vector<Needle>& needles,
                       const std::function<void(std::string_view)>& body);

}  // namespace corvale::usage
