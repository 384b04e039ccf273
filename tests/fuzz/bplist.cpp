// The binary property-list codec. Objects written and read back are the same, and libplist reads
// the file alike; any other bytes are read object by object without a read out of bounds, strings
// come out as valid UTF-8 and within the decoding budget.
#include <plist/plist.h>

#include <bit>
#include <variant>

#include "corvale/utf8.h"
#include "fuzz_kit.h"
#include "usage/bplist.h"

using fuzzkit::require;
using namespace corvale;

namespace {

using Value = std::variant<std::int64_t, std::uint64_t, double, std::string>;

// Chooses one of the four kinds, then fills it. Doubles are built from 64 raw bits, so NaNs,
// infinities and negative zero all occur. Strings are at most 40 bytes and pass through lossy
// decoding, so the writer is only ever given valid UTF-8.
Value anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return in.ConsumeIntegral<std::int64_t>();
        case 1: return in.ConsumeIntegral<std::uint64_t>();
        case 2: return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
        default: return decodeUtf8Lossy(in.ConsumeRandomLengthString(40));
    }
}

// Exactly one branch runs: the one for the alternative the variant holds.
void write(bplist::Writer& out, const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) out.integer(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value)) out.unsignedInteger(*u);
    if (const auto* d = std::get_if<double>(&value)) out.real(*d);
    if (const auto* s = std::get_if<std::string>(&value)) out.string(*s);
}

// Reads the object at ref as the same kind that was written and compares it with the written
// value.
bool readsBack(const bplist::Reader& reader, std::uint64_t ref, const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return reader.integer(ref) == *i;
    if (const auto* u = std::get_if<std::uint64_t>(&value)) return reader.unsignedInteger(ref) == *u;
    if (const auto* d = std::get_if<double>(&value)) {
        const auto real = reader.real(ref);
        // Reals are compared bit for bit, so a NaN must come back with the same bits and -0.0 is
        // not taken as 0.0.
        return real && std::bit_cast<std::uint64_t>(*real) == std::bit_cast<std::uint64_t>(*d);
    }
    // Every other kind has returned by now, so the variant holds a string and std::get cannot
    // throw.
    return reader.string(ref) == std::get<std::string>(value);
}

bool libplistReads(plist_t node, const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::uint64_t length = 0;
        const char* text = plist_get_node_type(node) == PLIST_STRING ? plist_get_string_ptr(node, &length) : nullptr;
        // libplist ends an ASCII string at a zero byte.
        const std::string_view read(text ? text : "", length);
        // For example, a written "ab\0c" may read back as "ab". When there is no zero byte, find
        // gives npos and substr keeps the whole string.
        return text && (read == *s || read == std::string_view(*s).substr(0, s->find('\0')));
    }
    if (const auto* d = std::get_if<double>(&value)) {
        double real = 0;
        if (plist_get_node_type(node) != PLIST_REAL) return false;
        plist_get_real_val(node, &real);
        return std::bit_cast<std::uint64_t>(real) == std::bit_cast<std::uint64_t>(*d);
    }
    // Both integer kinds are expected as PLIST_UINT nodes. A signed value is compared through its
    // cast to uint64, so -1 must read as all 64 bits set.
    std::uint64_t number = 0;
    if (plist_get_node_type(node) != PLIST_UINT) return false;
    plist_get_uint_val(node, &number);
    const auto* i = std::get_if<std::int64_t>(&value);
    return number == (i ? static_cast<std::uint64_t>(*i) : std::get<std::uint64_t>(value));
}

void roundTrip(FuzzedDataProvider& in) {
    std::vector<Value> values(in.ConsumeIntegralInRange(0, 300));
    for (auto& value : values) value = anyValue(in);
    // There are values.size() + 1 objects because object 0 is the root array.
    bplist::Writer out(values.size() + 1, 0);
    out.arrayHead(values.size());
    // The root's i-th reference is i + 1, which is why values[i] is written as object i + 1.
    for (std::size_t i = 0; i < values.size(); ++i) out.ref(i + 1);
    for (const auto& value : values) write(out, value);
    // finish consumes the writer, so it is moved from and not used again.
    const auto file = std::move(out).finish();
    require(file.has_value(), "a complete file is written");

    const auto reader = bplist::Reader::open(file->view());
    require(reader.has_value(), "what is written opens");
    const auto root = reader->array(reader->top());
    require(root && root->count == values.size(), "the root array reads back");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // item gives the reference held in the root's i-th slot, and that reference is read as
        // values[i]'s kind.
        require(readsBack(*reader, reader->item(*root, i), values[i]), "every object reads back");
    }

    plist_t tree = nullptr;
    // libplist takes a 32-bit length, so the file size is narrowed here.
    plist_from_bin(file->data.get(), static_cast<std::uint32_t>(file->size), &tree);
    require(tree && plist_get_node_type(tree) == PLIST_ARRAY && plist_array_get_size(tree) == values.size(),
            "libplist reads the file");
    for (std::size_t i = 0; i < values.size(); ++i) {
        require(libplistReads(plist_array_get_item(tree, static_cast<std::uint32_t>(i)), values[i]),
                "libplist reads every object alike");
    }
    plist_free(tree);
}

// Calls every reader on every object and drops the results. A failed read is fine; only the
// property checks and staying in bounds matter.
void anyBytes(std::string_view bytes) {
    const auto reader = bplist::Reader::open(bytes);
    if (!reader) return;
    std::size_t decoded = 0;
    // At most 4096 objects are visited, however many the file's own count claims.
    for (std::uint64_t ref = 0; ref < std::min<std::uint64_t>(reader->count(), 4096); ++ref) {
        (void)reader->integer(ref);
        (void)reader->unsignedInteger(ref);
        (void)reader->real(ref);
        if (const auto text = reader->string(ref)) {
            // Lossy decoding leaves valid UTF-8 unchanged, so any change means the reader returned
            // invalid bytes.
            require(decodeUtf8Lossy(*text) == *text, "strings come out as valid UTF-8");
            // Totals the bytes of every string read across all visited objects.
            decoded += text->size();
        }
        // Each reference is tried as an array, a dictionary and a children list, and up to 64
        // items of each are fetched.
        for (const auto& container : {reader->array(ref), reader->dict(ref), reader->children(ref)}) {
            if (!container) continue;
            for (std::uint64_t i = 0; i < std::min<std::uint64_t>(container->count, 64); ++i) {
                (void)reader->item(*container, i);
            }
        }
    }
    require(decoded <= 2 * bytes.size(), "strings decode within twice the file's size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzzkit::bytes(data, size);
    // Input that starts with the magic goes to the reader raw; any other input drives the writer
    // through the provider.
    if (bytes.starts_with("bplist")) {
        anyBytes(bytes);
    } else {
        FuzzedDataProvider in(data, size);
        roundTrip(in);
    }
    return 0;
}
