#pragma once

// "spending.plist": the spending log's state between runs, a binary property list whose root
// dictionary holds "version" (2), "models", "offsets" (log path to bytes read), "keys" (unsigned
// 64-bit) and "items" (dictionaries "time", "model", "cost"), where keys[i] belongs to items[i],
// and "pruned" (the latest time of an entry left out as too old; 0 when none was). Version 1 keyed
// a Codex count by its file: such a file is read as another version, and rebuilt from the logs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/spending.h"
#include "usage/bplist.h"

namespace corvale::usage {

inline constexpr std::int64_t cacheVersion = 2;

using Keys = std::vector<std::uint64_t>;
using Items = std::vector<Spending::Item>;

struct SpendingCache {
    std::int64_t version = cacheVersion;
    std::vector<std::string> models;
    std::vector<std::pair<std::string, std::int64_t>> offsets;
    Keys keys;
    Items items;
    Date pruned = 0;
};

// What the encoder writes, borrowed from the caller.
struct CacheView {
    std::int64_t version = cacheVersion;
    std::span<const std::string> models;
    std::span<const std::pair<std::string_view, std::int64_t>> offsets;  // paths that are not UTF-8 are left out
    std::span<const std::uint64_t> keys;
    std::span<const Spending::Item> items;
    Date pruned = 0;
};

// The file's bytes; none when keys and items differ in number or a model name is not UTF-8.
std::optional<bplist::Bytes> encodeCache(const CacheView& cache);
std::optional<bplist::Bytes> encodeCache(const SpendingCache& cache);

// The fields with their types (every item with its three keys and no others, its time and cost
// finite numbers; "pruned" a finite number when present); none for anything else, and for a file
// whose strings decode to more than twice its size. Invariants are not checked here.
std::optional<SpendingCache> decodeCache(std::string_view bytes);

// This version, as many keys as items, every item's model an index into the distinct model names.
bool isValid(const SpendingCache& cache);

}  // namespace corvale::usage
