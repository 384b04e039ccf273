/*
 * Encodes and decodes binary property lists. Writer appends objects to one growing buffer, with
 * begin noting where each starts, and finish adds that offset table and a 32-byte trailer holding
 * both widths, the object count, the root index and the table's position. Reader::open checks that
 * trailer against the file's length; head finds an object through the table, and each typed
 * accessor builds on it, refusing wrong kinds and payloads that reach into the table.
 */
#include "usage/bplist.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "corvale/utf8.h"

namespace corvale::bplist {
namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::size_t trailerSize = 32;

enum : std::uint8_t {
    intMarker = 0x10,
    realMarker = 0x20,
    asciiMarker = 0x50,
    utf16Marker = 0x60,
    arrayMarker = 0xA0,
    setMarker = 0xC0,
    dictMarker = 0xD0,
};

// The fewest of 1, 2, 4 or 8 bytes that hold the value, the widths the format's sizes come in; 300
// needs 2.
int bytesFor(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFF) return 4;
    return 8;
}

// Code points of valid UTF-8 as UTF-16 units.
std::u16string toUtf16(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of continuation bytes, which are read without bounds
        // checks, so the text must be valid UTF-8.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t point = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        // Code points above the basic plane become a surrogate pair: U+1F600 less 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (point >> 10));
            units += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
    }
    return units;
}

// One to four bytes by the code point's size; the reader joins surrogate pairs before calling
// this.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

// The reference width follows the largest index, objects - 1, so 256 objects need one-byte
// references and 257 need two.
Writer::Writer(std::uint64_t objects, std::uint64_t top)
    : offsets_(std::make_unique_for_overwrite<std::uint32_t[]>(objects)),
      objects_(objects),
      top_(top),
      refSize_(bytesFor(objects > 0 ? objects - 1 : 0)) {
    std::memcpy(grab(magic.size()), magic.data(), magic.size());
}

void Writer::reserve(std::size_t size) {
    if (size_ + size <= capacity_) return;
    const std::size_t larger = std::max(capacity_ * 2, size_ + size + 4096);
    auto bytes = std::make_unique_for_overwrite<char[]>(larger);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = larger;
}

void Writer::begin() {
    // An object beyond the declared count still bumps written_, so finish sees the mismatch
    // instead of writing past offsets_.
    if (written_ < objects_) offsets_[written_] = static_cast<std::uint32_t>(size_);
    ++written_;
}

void Writer::head(std::uint8_t marker, std::uint64_t count) {
    // A count under 15 sits in the marker's low nibble; larger counts put 0x0F there and follow
    // with an integer object, so 300 writes marker|0x0F, then 0x11 and the bytes 0x01 0x2C.
    if (count < 15) {
        *grab(1) = static_cast<char>(marker | count);
        return;
    }
    *grab(1) = static_cast<char>(marker | 0x0F);
    const int size = bytesFor(count);
    *grab(1) = static_cast<char>(intMarker | std::countr_zero(static_cast<unsigned>(size)));
    bigEndian(count, size);
}

void Writer::integer(std::int64_t value) {
    // Negative values take the 8-byte form, which the reader treats as signed, so the two's
    // complement bits read back as the same number.
    if (value < 0) {
        begin();
        *grab(1) = static_cast<char>(intMarker | 3);
        bigEndian(static_cast<std::uint64_t>(value), 8);
        return;
    }
    unsignedInteger(static_cast<std::uint64_t>(value));
}

void Writer::unsignedInteger(std::uint64_t value) {
    begin();
    // Above the signed 64-bit range the value takes the 16-byte form, size nibble 4, with eight
    // zero bytes as the high half so it reads as positive.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        *grab(1) = static_cast<char>(intMarker | 4);
        bigEndian(0, 8);
        bigEndian(value, 8);
        return;
    }
    // 1, 2 and 4 bytes are read as unsigned, 8 bytes as signed.
    const int size = bytesFor(value);
    *grab(1) = static_cast<char>(intMarker | std::countr_zero(static_cast<unsigned>(size)));
    bigEndian(value, size);
}

void Writer::real(double value) {
    begin();
    *grab(1) = static_cast<char>(realMarker | 3);
    bigEndian(std::bit_cast<std::uint64_t>(value), 8);
}

bool Writer::encodable(std::string_view utf8) { return decodeUtf8Lossy(utf8) == utf8; }

void Writer::string(std::string_view utf8) {
    begin();
    // Pure ASCII is stored byte for byte; other text goes as UTF-16, counted in code units, so a
    // character beyond the basic plane counts as two.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        head(asciiMarker, utf8.size());
        std::memcpy(grab(utf8.size()), utf8.data(), utf8.size());
        return;
    }
    const std::u16string units = toUtf16(utf8);
    head(utf16Marker, units.size());
    for (const char16_t unit : units) bigEndian(unit, 2);
}

void Writer::arrayHead(std::uint64_t count) {
    begin();
    head(arrayMarker, count);
}

void Writer::dictHead(std::uint64_t count) {
    begin();
    head(dictMarker, count);
}

std::optional<Bytes> Writer::finish() && {
    // Fewer or more objects than declared, a root index outside them, or content past what a
    // 32-bit offset holds gives no file.
    if (written_ != objects_ || top_ >= objects_ || size_ > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    const std::uint64_t table = size_;
    // The table starts after every object, so its own position bounds every offset and sets the
    // offset width.
    const int offsetSize = bytesFor(table);
    for (std::uint64_t i = 0; i < objects_; ++i) bigEndian(offsets_[i], offsetSize);
    char* trailer = grab(6);
    std::memset(trailer, 0, 6);
    *grab(1) = static_cast<char>(offsetSize);
    *grab(1) = static_cast<char>(refSize_);
    bigEndian(objects_, 8);
    bigEndian(top_, 8);
    bigEndian(table, 8);
    return Bytes{std::move(bytes_), size_};
}

std::optional<Reader> Reader::open(std::string_view bytes) {
    if (bytes.size() < magic.size() + 1 + trailerSize || !bytes.starts_with(magic)) return std::nullopt;
    const auto* trailer = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - trailerSize);
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const std::uint64_t objects = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    const std::uint64_t end = bytes.size() - trailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return std::nullopt;
    // At least one object, a root among them, and a table lying after the magic and its first
    // object byte but before the trailer.
    if (objects == 0 || top >= objects || table < magic.size() + 1 || table > end) return std::nullopt;
    // Dividing rather than multiplying keeps a huge object count from overflowing while checking
    // that the whole offset table fits before the trailer.
    if (objects > (end - table) / static_cast<std::uint64_t>(offsetSize)) return std::nullopt;
    return Reader(bytes, offsetSize, refSize, objects, top, table);
}

std::optional<Reader::Head> Reader::head(std::uint64_t ref) const {
    if (ref >= objects_) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
    const std::uint64_t offset = readBigEndian(data + table_ + ref * static_cast<std::uint64_t>(offsetSize_), offsetSize_);
    if (offset < magic.size() || offset >= table_) return std::nullopt;
    Head head{data[offset], static_cast<std::uint64_t>(data[offset] & 0x0F), offset + 1};
    const std::uint8_t kind = head.marker & 0xF0;
    const bool counted = kind == asciiMarker || kind == utf16Marker || kind == arrayMarker || kind == dictMarker ||
                         kind == 0x40 || kind == setMarker;
    // For counted kinds a low nibble of 0x0F means the count follows as an integer object whose
    // low nibble is the exponent of its size: 0x11 means a 2-byte count.
    if (counted && head.count == 0x0F) {
        if (offset + 2 > table_ || (data[offset + 1] & 0xF0) != intMarker) return std::nullopt;
        const int size = 1 << (data[offset + 1] & 0x0F);
        if (size > 8 || offset + 2 + static_cast<std::uint64_t>(size) > table_) return std::nullopt;
        head.count = readBigEndian(data + offset + 2, size);
        head.payload = offset + 2 + static_cast<std::uint64_t>(size);
    }
    return head;
}

std::optional<Reader::Container> Reader::container(std::uint64_t ref, std::uint8_t kind, int refsPerEntry) const {
    const auto h = head(ref);
    if (!h || (h->marker & 0xF0) != kind) return std::nullopt;
    const std::uint64_t entrySize = static_cast<std::uint64_t>(refsPerEntry) * static_cast<std::uint64_t>(refSize_);
    // Each entry takes refsPerEntry references of refSize_ bytes; the division keeps a large count
    // from overflowing while checking that all references fit before the table.
    if (h->count > (table_ - h->payload) / entrySize) return std::nullopt;
    return Container{h->count, reinterpret_cast<const unsigned char*>(bytes_.data()) + h->payload};
}

std::optional<Reader::Container> Reader::array(std::uint64_t ref) const { return container(ref, arrayMarker, 1); }

std::optional<Reader::Container> Reader::dict(std::uint64_t ref) const { return container(ref, dictMarker, 2); }

std::optional<Reader::Container> Reader::children(std::uint64_t ref) const {
    const auto h = head(ref);
    if (!h) return std::nullopt;
    const std::uint8_t kind = h->marker & 0xF0;
    if (kind == arrayMarker || kind == setMarker) return container(ref, kind, 1);
    if (kind != dictMarker) return Container{};
    auto pairs = dict(ref);
    // A dict's keys and values lie back to back, so its references number twice its entries.
    if (pairs) pairs->count *= 2;
    return pairs;
}

std::uint64_t Reader::item(const Container& container, std::uint64_t i) const {
    return readBigEndian(container.refs + i * static_cast<std::uint64_t>(refSize_), refSize_);
}

std::optional<Reader::Wide> Reader::wide(std::uint64_t ref) const {
    const auto h = head(ref);
    // Size nibbles 0 to 4 give 1, 2, 4, 8 or 16 bytes; anything larger is refused.
    if (!h || (h->marker & 0xF0) != intMarker || h->count > 4) return std::nullopt;
    const int size = 1 << h->count;
    if (h->payload + static_cast<std::uint64_t>(size) > table_) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + h->payload;
    if (size == 16) return Wide{static_cast<std::int64_t>(readBigEndian(p, 8)), readBigEndian(p + 8, 8)};
    const std::uint64_t value = readBigEndian(p, size);
    // 8 bytes are signed; 1, 2 and 4 bytes unsigned.
    const bool negative = size == 8 && static_cast<std::int64_t>(value) < 0;
    return Wide{negative ? -1 : 0, value};
}

std::optional<std::int64_t> Reader::integer(std::uint64_t ref) const {
    const auto w = wide(ref);
    if (!w) return std::nullopt;
    // The value fits only when the high half repeats the low half's top bit; a 16-byte value with
    // a nonzero high half is refused.
    const bool fits = (w->high == 0 && static_cast<std::int64_t>(w->low) >= 0) ||
                      (w->high == -1 && static_cast<std::int64_t>(w->low) < 0);
    if (!fits) return std::nullopt;
    return static_cast<std::int64_t>(w->low);
}

std::optional<std::uint64_t> Reader::unsignedInteger(std::uint64_t ref) const {
    const auto w = wide(ref);
    if (!w || w->high != 0) return std::nullopt;
    return w->low;
}

std::optional<double> Reader::real(std::uint64_t ref) const {
    const auto h = head(ref);
    // Only 4- and 8-byte reals are accepted; a float is widened to double.
    if (!h || (h->marker & 0xF0) != realMarker || (h->count != 2 && h->count != 3)) return std::nullopt;
    const int size = 1 << h->count;
    if (h->payload + static_cast<std::uint64_t>(size) > table_) return std::nullopt;
    const std::uint64_t bits = readBigEndian(reinterpret_cast<const unsigned char*>(bytes_.data()) + h->payload, size);
    if (size == 4) return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    return std::bit_cast<double>(bits);
}

std::optional<std::string> Reader::string(std::uint64_t ref) const {
    auto text = decodeString(ref);
    // A string longer than what is left of the budget is none; the budget is spent only on
    // success, so repeated reads of one long string run it down.
    if (!text || text->size() > textLeft_) return std::nullopt;
    textLeft_ -= text->size();
    return text;
}

std::optional<std::string> Reader::decodeString(std::uint64_t ref) const {
    const auto h = head(ref);
    if (!h) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + h->payload;
    const std::uint64_t room = table_ - h->payload;
    if ((h->marker & 0xF0) == asciiMarker) {
        // ASCII counts are bytes that must fit before the table; any byte with its top bit set
        // makes the object unreadable.
        if (h->count > room) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(p), h->count);
        if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return std::nullopt;
        }
        return text;
    }
    if ((h->marker & 0xF0) != utf16Marker || h->count > room / 2) return std::nullopt;
    std::string text;
    for (std::uint64_t i = 0; i < h->count; ++i) {
        char32_t unit = static_cast<char32_t>(readBigEndian(p + 2 * i, 2));
        // A low surrogate without a high one before it, or a high one not followed by a low one,
        // is refused, so only whole code points reach appendUtf8.
        if (unit >= 0xDC00 && unit < 0xE000) return std::nullopt;
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (i + 1 >= h->count) return std::nullopt;
            const auto low = static_cast<char32_t>(readBigEndian(p + 2 * (i + 1), 2));
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        appendUtf8(text, unit);
    }
    return text;
}

}  // namespace corvale::bplist
