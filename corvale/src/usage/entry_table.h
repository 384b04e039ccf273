#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "corvale/spending.h"
#include "platform/memory.h"
#include "usage/spending_cache.h"

namespace corvale::usage {

// The priced entries by key: keys and items in two dense arrays (in the same order), with an
// open-addressing index, so that a month of entries is copied out, saved or pruned in one pass.
class EntryTable {
public:
    // Takes these entries in place of all (keys[i] belongs to items[i]); of a key given twice, the
    // later item stays.
    void assign(Keys keys, Items items);
    // Adds the entry, or replaces the item of an entry with the same key; with `earliest`, only by
    // an item of an earlier time.
    void put(std::uint64_t key, const Spending::Item& item, bool earliest = false);
    // A hint that `key` is put soon: fetches its slot ahead.
    void prefetch(std::uint64_t key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::size_t>(mixed(key) >> 32) & (slots_.size() - 1)]);
    }
    // What a prune removed: how many entries, and the latest time among them.
    struct Pruned {
        std::size_t count = 0;
        Date latest = -std::numeric_limits<Date>::infinity();
    };
    // Keeps the entries at or after `cutoff`.
    Pruned prune(Date cutoff);

    std::size_t size() const { return keys_.size(); }
    const Keys& keys() const { return keys_; }
    const Items& items() const { return items_; }

private:
    // A slot of the index: the entry's position + 1 (0: free) and more bits of its key's hash, so
    // that most probes settle without reading the key.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t tag = 0;
    };
    static std::uint64_t mixed(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ULL; }
    std::size_t slotOf(std::uint64_t key) const;
    void reindex(std::size_t slots);

    Keys keys_;
    Items items_;
    std::vector<Slot, platform::PopulatedAllocator<Slot>> slots_;  // written whole on every reindex
};

}  // namespace corvale::usage
