/*
 * Keeps each log's read offset as a (path hash, offset) pair in a vector sorted by hash, so a
 * lookup is a binary search over 16-byte entries instead of a comparison of path strings. The path
 * constructor hashes each path with SpendingLog::hash and hands the pairs to the hash constructor,
 * which does the sorting.
 */
#include "usage/offset_table.h"

#include <algorithm>

#include "corvale/spending_log.h"

namespace corvale::usage {

OffsetTable::OffsetTable(std::vector<std::pair<std::uint64_t, std::int64_t>> offsets)
    : offsets_(std::move(offsets)) {
    // find depends on this sort for lower_bound. Pairs compare by key and then by offset, so if
    // two paths share a hash, find returns the smaller offset.
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.shrink_to_fit();
}

OffsetTable::OffsetTable(const std::vector<std::pair<std::string, std::int64_t>>& byPath) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> offsets;
    offsets.reserve(byPath.size());
    for (const auto& [path, offset] : byPath) offsets.emplace_back(keyOf(path), offset);
    *this = OffsetTable(std::move(offsets));
}

std::uint64_t OffsetTable::keyOf(std::string_view path) { return SpendingLog::hash(path); }

std::optional<std::int64_t> OffsetTable::find(std::uint64_t key) const {
    const auto at = std::lower_bound(offsets_.begin(), offsets_.end(), key,
                                     [](const auto& entry, std::uint64_t wanted) { return entry.first < wanted; });
    if (at == offsets_.end() || at->first != key) return std::nullopt;
    return at->second;
}

}  // namespace corvale::usage
