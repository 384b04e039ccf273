#include "usage/log_lines.h"

#include <fcntl.h>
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

// Whether the line [start, end) holds the needle, looking after `from` first: the needles of a
// line tend to follow its anchor.
bool holds(const Needle& needle, const char* start, const char* from, const char* end) {
    return needle.find(from, end) != nullptr ||
           needle.find(start, std::min(end, from + needle.text().size() - 1)) != nullptr;
}

// Hands every line of [data, data + size) that passes the filter to `body`; the range ends with "\n".
void eachLine(const char* data, std::size_t size, const LineFilter& filter,
              const std::function<void(std::string_view)>& body) {
    const char* p = data;
    const char* const stop = data + size;
    const Needle* anchor = filter.anchor ? &*filter.anchor : filter.needles.empty() ? nullptr : &filter.needles.front();
    if (anchor == nullptr) {
        while (p < stop) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
            body({p, static_cast<std::size_t>(nl - p)});
            p = nl + 1;
        }
        return;
    }
    // The anchor is searched across lines; a hit lies inside one line, since no needle holds "\n".
    while (p < stop) {
        const char* hit = anchor->find(p, stop);
        if (hit == nullptr) return;
        const auto* before = static_cast<const char*>(memrchr(p, '\n', static_cast<std::size_t>(hit - p)));
        const char* start = before != nullptr ? before + 1 : p;
        const auto* nl = static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(stop - hit)));
        if (std::all_of(filter.needles.begin(), filter.needles.end(),
                        [&](const Needle& needle) { return &needle == anchor || holds(needle, start, hit, nl); })) {
            body({start, static_cast<std::size_t>(nl - start)});
        }
        p = nl + 1;
    }
}

}  // namespace

std::int64_t scanLines(const std::filesystem::path& path, std::int64_t from, const LineFilter& filter,
                       const std::function<void(std::string_view)>& body) {
    from = std::max<std::int64_t>(from, 0);
    const File file(path);
    struct stat info{};
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return from;
    const std::int64_t size = info.st_size;
    if (from >= size) return from;
    const auto spansLines = [](const Needle& needle) { return needle.text().find('\n') != std::string_view::npos; };
    const bool matchable = std::none_of(filter.needles.begin(), filter.needles.end(), spansLines) &&
                           !(filter.anchor && spansLines(*filter.anchor));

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
        if (matchable && start < end) eachLine(buffer.data() + start, end - start, filter, body);
        consumed = base + static_cast<std::int64_t>(end);
        std::memmove(buffer.data(), buffer.data() + end, have - end);
        have -= end;
        base += static_cast<std::int64_t>(end);
    }
    buffer.trim();
    return consumed;
}

}  // namespace corvale::usage
