/*
 * Tests the binary property-list form of the spending cache. encodeCache and decodeCache
 * round-trip every field, libplist reads what encodeCache writes, and decodeCache reads what
 * libplist writes. isValid rejects files that decode but break the cache's rules, and malformed or
 * hostile input is refused without crashing. decodeCache only parses and isValid checks the
 * cross-field rules, so a reader needs both. Files from another writer are built as libplist
 * trees. Files whose objects are shared are built piece by piece with bplist::Writer.
 */
#include "usage/spending_cache.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <limits>
#include <memory>

#include "usage/bplist.h"

using namespace corvale;
using usage::SpendingCache;

namespace {

// The largest unsigned 64-bit value, to show that keys keep their full range.
constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// Six keys and six items, so the counts match as isValid requires. Model indices 0, 1 and 2 all
// fall within the three names. The keys include 0, 2^63 - 1, 2^63 and 2^64 - 1, and the items
// include negative and very small values.
SpendingCache sample() {
    SpendingCache cache;
    cache.models = {"claude-opus-4-5", "gpt-6.2-sol", "caf\xc3\xa9-\xf0\x9f\x98\x80"};  // UTF-16 in the file
    cache.offsets = {{"/home/u/.claude/projects/p/a.jsonl", 1234}, {"/home/u/\xc3\xa9t\xc3\xa9.jsonl", 0}};
    cache.keys = {0, 255, 65536, (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63, top};
    cache.items = {{1.5, 0, 0.25}, {2, 1, 0}, {-3, 2, 1e-9}, {1.7e9, 0, 123.456}, {0, 1, 2}, {9, 2, 3}};
    cache.pruned = 1.6e9;
    return cache;
}

// Copies the bytes out, so the string outlives the encoder's buffer.
std::string encoded(const SpendingCache& cache) {
    return std::string(usage::encodeCache(cache)->view());
}

// Files written by another encoder, for the reader's sake: libplist's trees, each owned by its
// root (a node handed to a container belongs to the container).
using Tree = std::unique_ptr<void, decltype(&plist_free)>;
Tree tree(plist_t root) { return {root, plist_free}; }

// Serialises a tree as a binary plist, copies the bytes, then frees libplist's buffer.
std::string bytesOf(const Tree& root) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    std::string file(bytes, length);
    plist_to_bin_free(bytes);
    return file;
}

// "time", "model" and "cost", without those named in `left`, with "time" as text if `textTime`.
Tree item(double time, std::uint64_t model, double cost, std::string_view left = "", bool textTime = false) {
    // left names one key to leave out, so an empty left keeps all three keys.
    Tree dict = tree(plist_new_dict());
    if (left != "time") plist_dict_set_item(dict.get(), "time", textTime ? plist_new_string("1") : plist_new_real(time));
    if (left != "model") plist_dict_set_item(dict.get(), "model", plist_new_uint(model));
    if (left != "cost") plist_dict_set_item(dict.get(), "cost", plist_new_real(cost));
    return dict;
}

// A cache written by libplist rather than encodeCache: one model, one offset of 77, the given keys
// and items, no pruned entry, and one unknown key.
std::string otherCache(const std::vector<std::uint64_t>& keyValues, std::vector<Tree> itemValues) {
    Tree root = tree(plist_new_dict());
    plist_dict_set_item(root.get(), "version", plist_new_uint(usage::cacheVersion));  // no "pruned"
    plist_t models = plist_new_array();
    plist_array_append_item(models, plist_new_string("claude-opus-4-5"));
    plist_dict_set_item(root.get(), "models", models);
    plist_t offsets = plist_new_dict();
    plist_dict_set_item(offsets, "/l/a.jsonl", plist_new_uint(77));
    plist_dict_set_item(root.get(), "offsets", offsets);
    plist_t keys = plist_new_array();
    for (const auto key : keyValues) plist_array_append_item(keys, plist_new_uint(key));
    plist_dict_set_item(root.get(), "keys", keys);
    plist_t items = plist_new_array();
    // release() hands each item to the array, which frees it along with the root.
    for (auto& value : itemValues) plist_array_append_item(items, value.release());
    plist_dict_set_item(root.get(), "items", items);
    plist_dict_set_item(root.get(), "extra", plist_new_bool(1));  // unknown keys are passed over
    return bytesOf(root);
}

// One or two items; a null b is left out.
std::vector<Tree> items(Tree a, Tree b = tree(nullptr)) {
    std::vector<Tree> list;
    list.push_back(std::move(a));
    if (b) list.push_back(std::move(b));
    return list;
}

}  // namespace

// Every field must come back equal, including keys at and above 2^63, and the result must pass
// isValid.
TEST(SpendingCache, RoundTripsEveryField) {
    const SpendingCache cache = sample();
    const auto decoded = usage::decodeCache(encoded(cache));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, 2);
    EXPECT_EQ(decoded->models, cache.models);
    EXPECT_EQ(decoded->offsets, cache.offsets);
    EXPECT_EQ(decoded->keys, cache.keys);  // 2^64 - 1 unchanged
    EXPECT_EQ(decoded->items, cache.items);
    EXPECT_EQ(decoded->pruned, cache.pruned);
    EXPECT_TRUE(usage::isValid(*decoded));
}

TEST(SpendingCache, AStandardReaderReadsItAndWeReadAStandardWriter) {
    const auto file = encoded(sample());
    plist_t read = nullptr;
    // The file must parse at all before its XML rendering can be searched.
    plist_from_bin(file.data(), static_cast<std::uint32_t>(file.size()), &read);
    const Tree owned = tree(read);
    ASSERT_TRUE(read);
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(read, &text, &length);
    const std::string xml(text, length);
    plist_to_xml_free(text);
    // libplist must show keys above 2^63 as plain integers, names as UTF-8 strings, and each
    // item's time ahead of its model.
    for (const char* part : {"<key>version</key>\n\t<integer>2</integer>", "<key>pruned</key>\n\t<real>1600000000", "<integer>18446744073709551615</integer>",
                             "<integer>9223372036854775808</integer>", "<string>caf\xc3\xa9-\xf0\x9f\x98\x80</string>",
                             "<key>/home/u/\xc3\xa9t\xc3\xa9.jsonl</key>", "<real>123.456",
                             "<key>time</key>\n\t\t\t<real>1.5</real>\n\t\t\t<key>model</key>\n\t\t\t<integer>0</integer>"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    }

    // In the other direction, a file with no pruned key still decodes, pruned reads as 0, and the
    // unknown key is skipped.
    const auto decoded = usage::decodeCache(otherCache({42}, items(item(5, 0, 0.5))));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->offsets, (std::vector<std::pair<std::string, std::int64_t>>{{"/l/a.jsonl", 77}}));
    EXPECT_EQ(decoded->keys, usage::Keys{42});
    EXPECT_EQ(decoded->items, (usage::Items{{5, 0, 0.5}}));
    EXPECT_EQ(decoded->pruned, 0);  // none pruned
}

// These files all decode, so decodeCache alone does not catch them. isValid must reject any
// version other than 2, a model index outside 0 to count - 1 (with three names, 3 is one past the
// end), a repeated name, and items that outnumber keys.
TEST(SpendingCache, BrokenInvariantsIgnoreTheWholeFile) {
    struct Case {
        const char* what;
        void (*change)(SpendingCache&);
    };
    const Case cases[] = {
        // Version 1 keyed a Codex count by its file, and counted a count copied to another log twice.
        {"version 1", [](SpendingCache& c) { c.version = 1; }},
        {"version 3", [](SpendingCache& c) { c.version = 3; }},
        {"a model index of -1", [](SpendingCache& c) { c.items[1].model = -1; }},
        {"a model index equal to the count", [](SpendingCache& c) { c.items[1].model = 3; }},
        {"a model named twice", [](SpendingCache& c) { c.models[2] = c.models[0]; }},
    };
    for (const auto& c : cases) {
        SpendingCache cache = sample();
        c.change(cache);
        const auto decoded = usage::decodeCache(encoded(cache));
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_FALSE(usage::isValid(*decoded)) << c.what;
    }
    // One key for two items fails, while the next line's two keys for the same two items pass.
    const auto longer = usage::decodeCache(otherCache({1}, items(item(1, 0, 1), item(2, 0, 1))));
    ASSERT_TRUE(longer);
    EXPECT_FALSE(usage::isValid(*longer));  // one item more than keys
    EXPECT_TRUE(usage::isValid(*usage::decodeCache(otherCache({1, 2}, items(item(1, 0, 1), item(2, 0, 1))))));
}

// A time or cost of NaN or infinity, or an infinite pruned time, stops decoding itself. The rule
// breaks above, by contrast, decode and then fail isValid.
TEST(SpendingCache, ATimeOrCostThatIsNoNumberDoesNotDecode) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, Spending::Item> cases[] = {
        {"a time of nan", {nan, 0, 1}},
        {"a cost of nan", {1, 0, nan}},
        {"a cost of infinity", {1, 0, inf}},
        {"a time of minus infinity", {-inf, 0, 1}},
    };
    for (const auto& [what, item] : cases) {
        SpendingCache cache = sample();
        // Only item 3 is replaced, and the other items stay valid, so the bad number alone causes
        // the refusal.
        cache.items[3] = item;
        EXPECT_FALSE(usage::decodeCache(encoded(cache))) << what;
    }
    SpendingCache cache = sample();
    cache.pruned = inf;
    EXPECT_FALSE(usage::decodeCache(encoded(cache))) << "a prune time of infinity";
}

// decodeCache returns nothing for input that is not this cache: not a binary plist, cut short, the
// wrong root type, a field of the wrong type, or an item missing a field or holding the wrong
// type.
TEST(SpendingCache, WhatIsNotOurFileDoesNotDecode) {
    const auto good = encoded(sample());
    const Tree array = tree(plist_new_array());
    plist_array_append_item(array.get(), plist_new_uint(1));
    // Every key holds an array, so version already has the wrong type.
    const Tree arrays = tree(plist_new_dict());
    for (const char* key : {"version", "models", "offsets", "keys", "items"}) {
        plist_dict_set_item(arrays.get(), key, plist_new_array());
    }

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a property list", "{\"version\":1}"},
        {"XML", "<?xml version=\"1.0\"?><plist><dict/></plist>"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"trailer only", good.substr(good.size() - 40)},
        {"a root array", bytesOf(array)},
        {"version of the wrong type", bytesOf(arrays)},
        {"an item without cost", otherCache({1}, items(item(1, 0, 1, "cost")))},
        {"a time that is text", otherCache({1}, items(item(1, 0, 1, "", true)))},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(usage::decodeCache(bytes)) << what;

    // Every single flipped byte either decodes or is refused: never a crash or a read out of bounds.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string changed = good;
        // A nonzero mask always changes the byte, so each position is tried with a different
        // value.
        changed[i] = static_cast<char>(changed[i] ^ 0xA5);
        (void)usage::decodeCache(changed);
    }
}

namespace {

// A root dictionary of the five keys whose values are objects 6 to 10, as `body` writes them
// (from index 6 on) into a file of `objects` objects.
template <typename Body>
std::string handMade(std::uint64_t objects, Body body) {
    // The root dictionary is object 0, its five keys are objects 1 to 5, and its values are
    // objects 6 to 10. body must write the remaining objects, up to objects - 1, in index order.
    bplist::Writer out(objects, 0);
    out.dictHead(5);
    for (std::uint64_t i = 1; i <= 10; ++i) out.ref(i);
    for (const char* key : {"version", "models", "offsets", "keys", "items"}) out.string(key);
    body(out);
    return std::string(std::move(out).finish()->view());
}

}  // namespace

TEST(SpendingCache, ASmallFileCannotBlowUpWhenDecoded) {
    // 100,000 model names that all refer to one string of 100,000 bytes: 10 GB once decoded.
    const std::uint64_t names = 100'000;
    // Objects: 6 is the version, 7 is the names array whose references all point to 11, 8 to 10
    // are empty offsets, keys and items, and 11 is the long string: 12 objects in all.
    const auto shared = handMade(12, [&](bplist::Writer& out) {
        out.integer(1);
        out.arrayHead(names);
        for (std::uint64_t i = 0; i < names; ++i) out.ref(11);
        out.dictHead(0);
        out.arrayHead(0);
        out.arrayHead(0);
        out.string(std::string(100'000, 'm'));
    });
    // The file is small, yet decoding must still refuse it.
    EXPECT_LT(shared.size(), 250'000u);
    EXPECT_FALSE(usage::decodeCache(shared));

    // 60,000 items that all refer to one dictionary of 60,003 fields.
    const std::uint64_t items = 60'000, extra = 60'000;
    // Each of the 60,000 items refers to dictionary 13, which holds time, model and cost plus
    // 60,000 copies of key x. Decoded, that would be 60,000 × 60,003 = 3,600,180,000 fields from a
    // file under 250,000 bytes.
    const auto wide = handMade(20, [&](bplist::Writer& out) {
        out.integer(1);
        out.arrayHead(1);  // 7: models
        out.ref(11);
        out.dictHead(0);        // 8: offsets
        out.arrayHead(items);   // 9: keys
        for (std::uint64_t i = 0; i < items; ++i) out.ref(12);
        out.arrayHead(items);   // 10: items
        for (std::uint64_t i = 0; i < items; ++i) out.ref(13);
        out.string("m");      // 11
        out.integer(0);       // 12
        out.dictHead(3 + extra);  // 13
        for (std::uint64_t k : {14, 15, 16}) out.ref(k);
        for (std::uint64_t i = 0; i < extra; ++i) out.ref(17);
        // The values pair time with real 18, model with integer 12 and cost with real 18. Every
        // extra x key then maps to integer 12.
        for (std::uint64_t v : {18, 12, 18}) out.ref(v);
        for (std::uint64_t i = 0; i < extra; ++i) out.ref(12);
        out.string("time");   // 14
        out.string("model");  // 15
        out.string("cost");   // 16
        out.string("x");      // 17
        out.real(1);          // 18
        out.integer(0);       // 19, unused
    });
    EXPECT_LT(wide.size(), 250'000u);
    EXPECT_FALSE(usage::decodeCache(wide));
}
