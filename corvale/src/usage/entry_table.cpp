/*
 * Keeps keys and items in two parallel arrays, with an open-addressing index whose power-of-two
 * slots hold an entry's position plus one and a tag. The tag is the low 32 bits of the same
 * product whose high bits pick the home slot. slotOf probes linearly from the home slot and stops
 * at a free slot or at the key's own slot. assign bulk-loads and drops repeated keys, put adds or
 * replaces one entry and grows the index, and prune compacts the arrays. The index stores
 * positions, so it is rebuilt whenever entries move.
 */
#include "usage/entry_table.h"

#include <algorithm>
#include <bit>

namespace corvale::usage {

namespace {

std::uint32_t tagOf(std::uint64_t key) { return static_cast<std::uint32_t>(key * 0x9E3779B97F4A7C15ULL); }

}  // namespace

std::size_t EntryTable::slotOf(std::uint64_t key) const {
    // The size is a power of two, so the mask wraps the probe. Since put keeps at most half the
    // slots taken, a free slot ends each probe.
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tagOf(key);
    std::size_t slot = static_cast<std::size_t>(mixed(key) >> 32) & mask;
    // Tags are compared first, so most mismatches never read keys_.
    while (slots_[slot].entry != 0 && (slots_[slot].tag != tag || keys_[slots_[slot].entry - 1] != key)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void EntryTable::reindex(std::size_t slots) {
    // This assumes the keys are already unique: each one gets a free slot.
    slots_.assign(slots, Slot{});
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        slots_[slotOf(keys_[i])] = {static_cast<std::uint32_t>(i + 1), tagOf(keys_[i])};
    }
}

void EntryTable::assign(Keys keys, Items items) {
    keys_ = std::move(keys);
    items_ = std::move(items);
    // This gives at least 64 slots and at least twice the keys; 100 keys give 256.
    slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 2 * keys_.size())), Slot{});
    // Indexed in order, each key moved down over the places of the repeats before it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const std::size_t slot = slotOf(keys_[i]);
        // For a repeat, its item overwrites the one kept at the first occurrence's place, so the
        // later item stays and the key is not copied again.
        if (slots_[slot].entry != 0) {
            items_[slots_[slot].entry - 1] = items_[i];
            continue;
        }
        keys_[kept] = keys_[i];
        items_[kept] = items_[i];
        slots_[slot] = {static_cast<std::uint32_t>(++kept), tagOf(keys_[kept - 1])};
    }
    keys_.resize(kept);
    items_.resize(kept);
}

void EntryTable::put(std::uint64_t key, const Spending::Item& item, bool earliest) {
    // Twice the slots once half are taken: at most half and at least a quarter are taken.
    if (2 * (keys_.size() + 1) > slots_.size()) reindex(std::bit_ceil(std::max<std::size_t>(64, 2 * slots_.size())));
    const std::size_t slot = slotOf(key);
    if (slots_[slot].entry != 0) {
        Spending::Item& kept = items_[slots_[slot].entry - 1];
        // Without `earliest` the new item always wins. With it, only a strictly earlier time
        // replaces, so an equal time keeps the first.
        if (!earliest || item.time < kept.time) kept = item;
        return;
    }
    keys_.push_back(key);
    items_.push_back(item);
    slots_[slot] = {static_cast<std::uint32_t>(keys_.size()), tagOf(key)};
}

EntryTable::Pruned EntryTable::prune(Date cutoff) {
    Pruned pruned;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // The condition is written as a negation so that an item whose time is NaN is removed as
        // well.
        if (!(items_[i].time >= cutoff)) {
            pruned.latest = std::max(pruned.latest, items_[i].time);
            continue;
        }
        keys_[kept] = keys_[i];
        items_[kept] = items_[i];
        ++kept;
    }
    pruned.count = items_.size() - kept;
    // When nothing was removed, the arrays and the index stay as they are.
    if (pruned.count == 0) return pruned;
    keys_.resize(kept);
    items_.resize(kept);
    // The slot count is kept; only the positions are rewritten.
    reindex(slots_.size());
    return pruned;
}

}  // namespace corvale::usage
