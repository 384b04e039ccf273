#pragma once

// A small codec for binary property lists ("bplist00"): a writer that lays objects out by index,
// and a reader that decodes single objects by reference, checking every bound, so that a million
// entries cost neither a tree of nodes nor recursion.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvale::bplist {

// A big-endian unsigned integer of 1 to 8 bytes.
inline std::uint64_t readBigEndian(const unsigned char* p, int size) {
    switch (size) {
        case 1: return p[0];
        case 2: return static_cast<std::uint64_t>(p[0]) << 8 | p[1];
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return __builtin_bswap32(v);
        }
        case 8: {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return __builtin_bswap64(v);
        }
        default: {
            std::uint64_t v = 0;
            for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
            return v;
        }
    }
}

// The bytes of a whole file.
struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// Writes objects in index order: the caller numbers every object first (so that containers can
// refer to objects written after them), then writes each with the calls below, in index order.
class Writer {
public:
    // `objects` is the total number of objects, `top` the root's index.
    Writer(std::uint64_t objects, std::uint64_t top);

    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);  // 2^63 and above take the 16-byte form
    void real(double value);
    // Whether the text is valid UTF-8, which a string object must be.
    static bool encodable(std::string_view utf8);
    void string(std::string_view utf8);  // ASCII as bytes, anything else as UTF-16
    void arrayHead(std::uint64_t count);
    void dictHead(std::uint64_t count);
    void ref(std::uint64_t index) { bigEndian(index, refSize_); }  // after a head: the items, or the keys then values
    // Room for at least `size` more bytes, so that writing needs no copy.
    void reserve(std::size_t size);

    // The whole file, handed over; none when the objects written do not match the count, or when
    // the file would pass 4 GiB.
    std::optional<Bytes> finish() &&;

private:
    void begin();  // records where the next object starts
    void head(std::uint8_t marker, std::uint64_t count);
    void bigEndian(std::uint64_t value, int size) {
        char* p = grab(static_cast<std::size_t>(size));
        for (int i = size - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<char>(value & 0xFF);
    }
    char* grab(std::size_t size) {
        if (size_ + size > capacity_) reserve(size);
        char* p = bytes_.get() + size_;
        size_ += size;
        return p;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
    std::unique_ptr<std::uint32_t[]> offsets_;  // where each object starts
    std::uint64_t objects_, top_, written_ = 0;
    int refSize_;
};

// Reads objects of a file by reference. Every accessor returns none for a wrong type or a bound
// that the file breaks. Strings decode to no more than twice the file's size in all (UTF-16 takes
// at most 1.5 times its bytes as UTF-8), so that many references to one long string cannot blow a
// small file up; a string past that budget is none.
class Reader {
public:
    static std::optional<Reader> open(std::string_view bytes);

    std::uint64_t top() const { return top_; }
    std::uint64_t count() const { return objects_; }

    struct Container {
        std::uint64_t count = 0;
        const unsigned char* refs = nullptr;  // an array's items; a dict's keys, then its values
    };
    std::optional<Container> array(std::uint64_t ref) const;
    std::optional<Container> dict(std::uint64_t ref) const;
    // Every reference the object holds: an array's or a set's items, a dict's keys and values, no
    // references for other objects; none when the object cannot be read.
    std::optional<Container> children(std::uint64_t ref) const;
    std::uint64_t item(const Container& container, std::uint64_t i) const;  // i < count (or 2 x count for a dict)

    std::optional<std::int64_t> integer(std::uint64_t ref) const;           // fits a signed 64-bit integer
    std::optional<std::uint64_t> unsignedInteger(std::uint64_t ref) const;  // fits an unsigned one
    std::optional<double> real(std::uint64_t ref) const;
    std::optional<std::string> string(std::uint64_t ref) const;  // as UTF-8, within the budget

private:
    Reader(std::string_view bytes, int offsetSize, int refSize, std::uint64_t objects, std::uint64_t top,
           std::uint64_t table)
        : bytes_(bytes),
          offsetSize_(offsetSize),
          refSize_(refSize),
          objects_(objects),
          top_(top),
          table_(table),
          textLeft_(2 * static_cast<std::uint64_t>(bytes.size())) {}

    // The object's marker byte, its length field and where its payload starts.
    struct Head {
        std::uint8_t marker = 0;
        std::uint64_t count = 0;
        std::uint64_t payload = 0;
    };
    std::optional<Head> head(std::uint64_t ref) const;
    std::optional<Container> container(std::uint64_t ref, std::uint8_t kind, int refsPerEntry) const;
    struct Wide {  // a 128-bit two's complement integer
        std::int64_t high = 0;
        std::uint64_t low = 0;
    };
    std::optional<Wide> wide(std::uint64_t ref) const;
    std::optional<std::string> decodeString(std::uint64_t ref) const;

    std::string_view bytes_;
    int offsetSize_, refSize_;
    std::uint64_t objects_, top_, table_;
    mutable std::uint64_t textLeft_;  // bytes that strings may still decode to
};

}  // namespace corvale::bplist
