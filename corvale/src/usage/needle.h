#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale::usage {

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

}  // namespace corvale::usage
