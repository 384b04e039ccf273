#include "usage/needle.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace corvale::usage {
namespace {

bool structural(char c) { return std::strchr("\"{}[]:, ", c) != nullptr; }

// How rare a byte is in the agents' JSON lines: structure and spaces are everywhere, then letters
// by their frequency in English, digits, and the rest.
int rarity(char c) {
    static constexpr std::string_view letters = "etaoinshrdlcumwfgypbvkjxqz";
    if (structural(c)) return 0;
    if (const auto at = letters.find(c); at != std::string_view::npos) return 1 + static_cast<int>(at);
    if (c >= '0' && c <= '9') return 10;
    return 28;
}

const char* findPlain(const char* begin, const char* end, std::string_view text) {
    if (static_cast<std::size_t>(end - begin) < text.size()) return nullptr;
    return static_cast<const char*>(memmem(begin, static_cast<std::size_t>(end - begin), text.data(), text.size()));
}

#if defined(__x86_64__)
// Compares two anchor bytes of every start position 32 at a time, then the whole text at each
// candidate.
__attribute__((target("avx2,bmi"))) const char* findWide(const char* begin, const char* end, std::string_view text,
                                                          std::size_t first, std::size_t second) {
    const std::size_t n = text.size();
    if (static_cast<std::size_t>(end - begin) < n) return nullptr;
    const __m256i a = _mm256_set1_epi8(text[first]);
    const __m256i b = _mm256_set1_epi8(text[second]);
    const char* const last = end - n;  // the last possible start
    const char* p = begin;
    for (; last - p >= 31; p += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + first));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + second));
        auto mask = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(y, b))));
        while (mask != 0) {
            const char* candidate = p + __builtin_ctz(mask);
            if (std::memcmp(candidate, text.data(), n) == 0) return candidate;
            mask &= mask - 1;
        }
    }
    return findPlain(p, end, text);
}

const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}();
#else
const char* findWide(const char* begin, const char* end, std::string_view text, std::size_t, std::size_t) {
    return findPlain(begin, end, text);
}
constexpr bool wide = false;
#endif

}  // namespace

// The anchors: the rarest byte of the last word (the most specific part, as in "type":"token_count"),
// and the rarest byte of another word, or else another of the same word.
Needle::Needle(std::string_view text) : text_(text) {
    if (text_.size() < 2) return;
    std::vector<std::pair<std::size_t, std::size_t>> words;  // [start, end) of runs of non-structural bytes
    for (std::size_t i = 0; i < text_.size();) {
        if (structural(text_[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text_.size() && !structural(text_[i])) ++i;
        words.emplace_back(start, i);
    }
    const auto rarest = [&](std::size_t from, std::size_t to, std::size_t skip) {
        std::size_t best = text_.size();
        for (std::size_t i = from; i < to; ++i) {
            if (i != skip && (best == text_.size() || rarity(text_[i]) > rarity(text_[best]))) best = i;
        }
        return best;
    };
    std::size_t first = words.empty() ? 0 : rarest(words.back().first, words.back().second, text_.size());
    std::size_t second = text_.size();
    for (std::size_t w = 0; w + 1 < words.size(); ++w) {
        const std::size_t candidate = rarest(words[w].first, words[w].second, text_.size());
        if (second == text_.size() || rarity(text_[candidate]) > rarity(text_[second])) second = candidate;
    }
    if (second == text_.size()) second = rarest(0, text_.size(), first);
    first_ = std::min(first, second);
    second_ = std::max(first, second);
}

const char* Needle::find(const char* begin, const char* end) const {
    if (text_.empty()) return begin;
    if (text_.size() == 1) {
        return static_cast<const char*>(std::memchr(begin, text_[0], static_cast<std::size_t>(end - begin)));
    }
    return wide ? findWide(begin, end, text_, first_, second_) : findPlain(begin, end, text_);
}

}  // namespace corvale::usage
