#include "usage/log_lines.h"

#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace corvale::usage {
namespace {

constexpr std::size_t chunkSize = std::size_t{256} << 10;
// A line longer than this is passed over unread, so that a log without line breaks cannot make
// the reader hold the whole file.
constexpr std::size_t longestLine = std::size_t{64} << 20;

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

const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");

// A read buffer per thread, kept between files; `padding` readable bytes follow its capacity.
struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;

    char* data() { return bytes.get(); }
    void grow(std::size_t wanted, std::size_t keep) {
        if (wanted <= capacity) return;
        auto larger = std::make_unique_for_overwrite<char[]>(wanted + linePadding);
        if (keep > 0) std::memcpy(larger.get(), bytes.get(), keep);
        std::memset(larger.get() + wanted, 0, linePadding);
        bytes = std::move(larger);
        capacity = wanted;
    }
    void trim() {
        if (capacity > 4 * chunkSize) *this = Buffer{};
    }
};

thread_local Buffer buffer;

class File {
public:
    explicit File(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Hands every line of [data, data + size) that holds all needles to `body`; the range ends with "\n".
void eachLine(const char* data, std::size_t size, const std::vector<Needle>& needles,
              const std::function<void(std::string_view)>& body) {
    const char* p = data;
    const char* const stop = data + size;
    if (needles.empty()) {
        while (p < stop) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
            body({p, static_cast<std::size_t>(nl - p)});
            p = nl + 1;
        }
        return;
    }
    // The first needle is searched across lines; a hit lies inside one line, since no needle holds "\n".
    while (p < stop) {
        const char* hit = needles.front().find(p, stop);
        if (hit == nullptr) return;
        const auto* before = static_cast<const char*>(memrchr(p, '\n', static_cast<std::size_t>(hit - p)));
        const char* start = before != nullptr ? before + 1 : p;
        const auto* nl = static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(stop - hit)));
        const std::string_view line(start, static_cast<std::size_t>(nl - start));
        if (std::all_of(needles.begin() + 1, needles.end(), [&](const Needle& needle) { return needle.in(line); })) {
            body(line);
        }
        p = nl + 1;
    }
}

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

std::int64_t scanLines(const std::filesystem::path& path, std::int64_t from, const std::vector<Needle>& needles,
                       const std::function<void(std::string_view)>& body) {
    from = std::max<std::int64_t>(from, 0);
    const File file(path);
    struct stat info{};
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return from;
    const std::int64_t size = info.st_size;
    if (from >= size) return from;
    const bool matchable = std::none_of(needles.begin(), needles.end(), [](const Needle& needle) {
        return needle.text().find('\n') != std::string_view::npos;
    });

    buffer.grow(std::min<std::size_t>(chunkSize, static_cast<std::size_t>(size - from)), 0);
    std::int64_t base = from;      // file offset of the buffer's first byte
    std::size_t have = 0;          // bytes in the buffer
    std::int64_t consumed = from;  // just after the last "\n" read
    bool skipping = false;         // inside an over-long line, dropping its bytes
    while (base + static_cast<std::int64_t>(have) < size) {
        if (have == buffer.capacity) {
            if (have >= longestLine) {
                skipping = true;
                base += static_cast<std::int64_t>(have);
                have = 0;
            } else {
                buffer.grow(std::min(buffer.capacity * 2, longestLine), have);
            }
        }
        const auto want = std::min<std::size_t>(buffer.capacity - have,
                                                static_cast<std::size_t>(size - base) - have);
        const ssize_t got = ::pread(file.fd(), buffer.data() + have, want, base + static_cast<std::int64_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // cut short or unreadable: keep what was read
        have += static_cast<std::size_t>(got);
        const auto* nl = static_cast<const char*>(memrchr(buffer.data(), '\n', have));
        if (nl == nullptr) continue;
        auto end = static_cast<std::size_t>(nl - buffer.data()) + 1;
        std::size_t start = 0;
        if (skipping) {  // the long line ends at the first "\n"
            start = static_cast<std::size_t>(
                        static_cast<const char*>(std::memchr(buffer.data(), '\n', have)) - buffer.data()) + 1;
            skipping = false;
        }
        if (matchable && start < end) eachLine(buffer.data() + start, end - start, needles, body);
        consumed = base + static_cast<std::int64_t>(end);
        std::memmove(buffer.data(), buffer.data() + end, have - end);
        have -= end;
        base += static_cast<std::int64_t>(end);
    }
    buffer.trim();
    return consumed;
}

}  // namespace corvale::usage
