#pragma once

#include <cstdint>
#include <vector>

#include "corvale/spending.h"

namespace corvale::usage {

// The priced entries by key: keys and items in two dense arrays (in the same order), with an
// open-addressing index, so that a month of entries is copied out, saved or pruned in one pass.
class EntryTable {
public:
    // Adds the entry, or replaces the item of an entry with the same key.
    void put(std::uint64_t key, const Spending::Item& item);
    // Keeps the entries at or after `cutoff`; returns how many were removed.
    std::size_t prune(Date cutoff);

    std::size_t size() const { return keys_.size(); }
    const std::vector<std::uint64_t>& keys() const { return keys_; }
    const std::vector<Spending::Item>& items() const { return items_; }

private:
    std::size_t slotOf(std::uint64_t key) const;
    void reindex(std::size_t slots);

    std::vector<std::uint64_t> keys_;
    std::vector<Spending::Item> items_;
    std::vector<std::uint32_t> slots_;  // entry index + 1; 0 is free
};

}  // namespace corvale::usage
