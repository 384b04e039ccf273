#include "usage/spending_cache.h"

#include <gtest/gtest.h>
#include <plist/plist++.h>

#include <limits>
#include <memory>

#include "usage/bplist.h"

using namespace corvale;
using usage::SpendingCache;

namespace {

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

SpendingCache sample() {
    SpendingCache cache;
    cache.models = {"claude-opus-4-5", "gpt-6.2-sol", "caf\xc3\xa9-\xf0\x9f\x98\x80"};  // UTF-16 in the file
    cache.offsets = {{"/home/u/.claude/projects/p/a.jsonl", 1234}, {"/home/u/\xc3\xa9t\xc3\xa9.jsonl", 0}};
    cache.keys = {0, 255, 65536, (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63, top};
    cache.items = {{1.5, 0, 0.25}, {2, 1, 0}, {-3, 2, 1e-9}, {1.7e9, 0, 123.456}, {0, 1, 2}, {9, 2, 3}};
    return cache;
}

std::string encoded(const SpendingCache& cache) {
    return std::string(usage::encodeCache({cache.version, cache.models, cache.offsets, cache.keys, cache.items})->view());
}

// Files written by another encoder, for the reader's sake.
std::string bytesOf(const PList::Structure& root) {
    const auto bytes = root.ToBin();
    return {bytes.begin(), bytes.end()};
}

PList::Dictionary item(double time, std::uint64_t model, double cost) {
    PList::Dictionary dict;
    dict.Set("time", PList::Real(time));
    dict.Set("model", PList::Integer(model));
    dict.Set("cost", PList::Real(cost));
    return dict;
}

std::string otherCache(const std::vector<std::uint64_t>& keyValues, const std::vector<PList::Dictionary>& itemValues) {
    PList::Dictionary root;
    root.Set("version", PList::Integer(1));
    PList::Array models;
    PList::String name("claude-opus-4-5");
    models.Append(&name);  // appends a copy
    root.Set("models", models);
    PList::Dictionary offsets;
    offsets.Set("/l/a.jsonl", PList::Integer(77));
    root.Set("offsets", offsets);
    PList::Array keys;
    for (const auto key : keyValues) {
        PList::Integer value(key);
        keys.Append(&value);
    }
    root.Set("keys", keys);
    PList::Array items;
    for (auto value : itemValues) items.Append(&value);
    root.Set("items", items);
    root.Set("extra", PList::Boolean(true));  // unknown keys are passed over
    return bytesOf(root);
}

}  // namespace

TEST(SpendingCache, RoundTripsEveryField) {
    const SpendingCache cache = sample();
    const auto decoded = usage::decodeCache(encoded(cache));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, 1);
    EXPECT_EQ(decoded->models, cache.models);
    EXPECT_EQ(decoded->offsets, cache.offsets);
    EXPECT_EQ(decoded->keys, cache.keys);  // 2^64 - 1 unchanged
    EXPECT_EQ(decoded->items, cache.items);
    EXPECT_TRUE(usage::isValid(*decoded));
}

TEST(SpendingCache, AStandardReaderReadsItAndWeReadAStandardWriter) {
    const auto file = encoded(sample());
    const std::unique_ptr<PList::Structure> read(PList::Structure::FromBin({file.begin(), file.end()}));
    ASSERT_TRUE(read);
    const std::string xml = read->ToXml();
    for (const char* part : {"<key>version</key>\n\t<integer>1</integer>", "<integer>18446744073709551615</integer>",
                             "<integer>9223372036854775808</integer>", "<string>caf\xc3\xa9-\xf0\x9f\x98\x80</string>",
                             "<key>/home/u/\xc3\xa9t\xc3\xa9.jsonl</key>", "<real>123.456",
                             "<key>time</key>\n\t\t\t<real>1.5</real>\n\t\t\t<key>model</key>\n\t\t\t<integer>0</integer>"}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    }

    const auto decoded = usage::decodeCache(otherCache({42}, {item(5, 0, 0.5)}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->offsets, (std::vector<std::pair<std::string, std::int64_t>>{{"/l/a.jsonl", 77}}));
    EXPECT_EQ(decoded->keys, std::vector<std::uint64_t>{42});
    EXPECT_EQ(decoded->items, (std::vector<Spending::Item>{{5, 0, 0.5}}));
}

TEST(SpendingCache, BrokenInvariantsIgnoreTheWholeFile) {
    struct Case {
        const char* what;
        void (*change)(SpendingCache&);
    };
    const Case cases[] = {
        {"version 2", [](SpendingCache& c) { c.version = 2; }},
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
    const auto longer = usage::decodeCache(otherCache({1}, {item(1, 0, 1), item(2, 0, 1)}));
    ASSERT_TRUE(longer);
    EXPECT_FALSE(usage::isValid(*longer));  // one item more than keys
    EXPECT_TRUE(usage::isValid(*usage::decodeCache(otherCache({1, 2}, {item(1, 0, 1), item(2, 0, 1)}))));
}

TEST(SpendingCache, WhatIsNotOurFileDoesNotDecode) {
    const auto good = encoded(sample());
    PList::Array array;
    PList::Integer one(1);
    array.Append(&one);
    PList::Dictionary arrays;
    for (const char* key : {"version", "models", "offsets", "keys", "items"}) arrays.Set(key, PList::Array());
    auto withoutCost = item(1, 0, 1);
    withoutCost.Remove("cost");
    auto textTime = item(1, 0, 1);
    textTime.Set("time", PList::String("1"));

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a property list", "{\"version\":1}"},
        {"XML", "<?xml version=\"1.0\"?><plist><dict/></plist>"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"trailer only", good.substr(good.size() - 40)},
        {"a root array", bytesOf(array)},
        {"version of the wrong type", bytesOf(arrays)},
        {"an item without cost", otherCache({1}, {withoutCost})},
        {"a time that is text", otherCache({1}, {textTime})},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(usage::decodeCache(bytes)) << what;

    // Every single flipped byte either decodes or is refused: never a crash or a read out of bounds.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string changed = good;
        changed[i] = static_cast<char>(changed[i] ^ 0xA5);
        (void)usage::decodeCache(changed);
    }
}
