/*
 * Converts the spending cache to and from a binary property list. encodeCache works out every
 * object's index before writing anything, then writes the objects in exactly that order, so a
 * container can name objects that come after it. decodeCache reads the root's fields through
 * fieldsOf, then each container in turn, and rejects the whole file at the first mistyped value.
 * ItemReader caches which field each shared key object stands for. isValid checks the invariants
 * that decoding leaves unchecked.
 */
#include "usage/spending_cache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "usage/bplist.h"

namespace corvale::usage {
namespace {

// The encoder's numbering depends on this order: the six keys are objects 1 to 6, their values
// "version" and "pruned" are objects 7 and 8, and decodeCache treats only the last one, "pruned",
// as optional.
constexpr std::array<std::string_view, 6> rootKeys{"version", "models", "offsets", "keys", "items", "pruned"};
constexpr std::array<std::string_view, 3> itemKeys{"time", "model", "cost"};

}  // namespace

// Lays the objects out by index: the root and its keys and values, then the item dictionaries,
// sharing the item keys and one integer per model index among all items.
std::optional<bplist::Bytes> encodeCache(const CacheView& cache) {
    if (cache.keys.size() != cache.items.size()) return std::nullopt;
    if (!std::all_of(cache.models.begin(), cache.models.end(), bplist::Writer::encodable)) return std::nullopt;
    // Paths the writer cannot encode are skipped, not treated as failures, so such a log is
    // missing from the offsets on the next load.
    std::vector<const std::pair<std::string_view, std::int64_t>*> offsets;
    for (const auto& entry : cache.offsets) {
        if (bplist::Writer::encodable(entry.first)) offsets.push_back(&entry);
    }
    const std::uint64_t m = cache.models.size(), p = offsets.size(), n = cache.items.size();
    // A valid model index shares one of the m integer objects. Any other index gets its own
    // integer object, numbered after everything else.
    const auto shared = [m](int model) { return model >= 0 && static_cast<std::uint64_t>(model) < m; };
    const auto extras = static_cast<std::uint64_t>(
        std::count_if(cache.items.begin(), cache.items.end(), [&](const auto& item) { return !shared(item.model); }));

    // The root, its keys, the version and "pruned", then the containers with their contents.
    const std::uint64_t modelsAt = 9, offsetsAt = 10 + m, keysAt = offsetsAt + 1 + 2 * p, itemsAt = keysAt + 1 + n;
    // E.g. m=2, p=1, n=3: the models array is 9 with names 10 and 11; the offsets dictionary is 12
    // with 13 and 14; the keys array is 15 with 16 to 18; the items array is 19 with its keys 20
    // to 22; indexes are 23 and 24; dictionaries 25 to 27; times 28 to 30; costs 31 to 33; extras
    // start at 34.
    const std::uint64_t indexesAt = itemsAt + 4, dictsAt = indexesAt + m, extrasAt = dictsAt + 3 * n;
    // extrasAt + extras is the number of objects laid out above.
    bplist::Writer out(extrasAt + extras, 0);
    // Untouched room costs no memory, so reserve enough for the widest form of every object.
    std::size_t text = 256;
    for (const auto& model : cache.models) text += 3 * model.size() + 10;
    for (const auto* entry : offsets) text += 3 * entry->first.size() + 30;
    out.reserve(text + (extrasAt + extras) * 8 + n * 140);

    out.dictHead(rootKeys.size());
    // The root dictionary lists all key references first and then all value references, in
    // rootKeys order.
    for (std::uint64_t i = 1; i <= rootKeys.size(); ++i) out.ref(i);
    for (const std::uint64_t ref : {std::uint64_t{7}, modelsAt, offsetsAt, keysAt, itemsAt, std::uint64_t{8}}) {
        out.ref(ref);
    }
    for (const auto key : rootKeys) out.string(key);
    out.integer(cache.version);
    out.real(cache.pruned);

    out.arrayHead(m);
    for (std::uint64_t i = 0; i < m; ++i) out.ref(modelsAt + 1 + i);
    for (const auto& model : cache.models) out.string(model);

    out.dictHead(p);
    // All p path references come first, then all p offset references, matching the two loops below
    // that write paths and then offsets.
    for (std::uint64_t i = 0; i < 2 * p; ++i) out.ref(offsetsAt + 1 + i);
    for (const auto* entry : offsets) out.string(entry->first);
    for (const auto* entry : offsets) out.integer(entry->second);

    out.arrayHead(n);
    for (std::uint64_t i = 0; i < n; ++i) out.ref(keysAt + 1 + i);
    // Keys are written unsigned, and decodeCache reads them back with unsignedInteger.
    for (const std::uint64_t key : cache.keys) out.unsignedInteger(key);

    out.arrayHead(n);
    for (std::uint64_t i = 0; i < n; ++i) out.ref(dictsAt + i);
    // These objects are itemsAt+1 to itemsAt+3 and indexesAt onward; every dictionary refers to
    // them instead of repeating them.
    for (const auto key : itemKeys) out.string(key);
    for (std::uint64_t i = 0; i < m; ++i) out.integer(static_cast<std::int64_t>(i));
    std::uint64_t extra = extrasAt;
    for (std::uint64_t i = 0; i < n; ++i) {
        const int model = cache.items[i].model;
        out.dictHead(3);
        for (std::uint64_t k = 1; k <= 3; ++k) out.ref(itemsAt + k);
        out.ref(dictsAt + n + i);
        // extra counts up in item order, so it matches the last loop, which writes the unshared
        // model integers in that same order.
        out.ref(shared(model) ? indexesAt + static_cast<std::uint64_t>(model) : extra++);
        out.ref(dictsAt + 2 * n + i);
    }
    // Item i's time is written as object dictsAt+n+i and its cost as dictsAt+2n+i, as the
    // dictionaries above refer to them.
    for (const auto& item : cache.items) out.real(item.time);
    for (const auto& item : cache.items) out.real(item.cost);
    for (const auto& item : cache.items) {
        if (!shared(item.model)) out.integer(item.model);
    }
    return std::move(out).finish();
}

std::optional<bplist::Bytes> encodeCache(const SpendingCache& cache) {
    // Views of the cache's own strings, used only until the encoded bytes are returned.
    const std::vector<std::pair<std::string_view, std::int64_t>> offsets(cache.offsets.begin(), cache.offsets.end());
    return encodeCache(CacheView{cache.version, cache.models, offsets, cache.keys, cache.items, cache.pruned});
}

namespace {

// The values of a dictionary's keys among `names`, by position (the last of a repeated key); none
// when the dictionary or one of its keys is broken. Other keys are passed over.
template <std::size_t count>
std::optional<std::array<std::optional<std::uint64_t>, count>> fieldsOf(
    const bplist::Reader& reader, std::uint64_t ref, const std::array<std::string_view, count>& names) {
    const auto dict = reader.dict(ref);
    if (!dict) return std::nullopt;
    std::array<std::optional<std::uint64_t>, count> values;
    for (std::uint64_t i = 0; i < dict->count; ++i) {
        // Key i is item i and its value is item count+i. A key that is not a string fails the
        // whole dictionary.
        const auto key = reader.string(reader.item(*dict, i));
        if (!key) return std::nullopt;
        const auto at = std::find(names.begin(), names.end(), *key);
        if (at != names.end()) values[static_cast<std::size_t>(at - names.begin())] = reader.item(*dict, dict->count + i);
    }
    return values;
}

// Item dictionaries share their key objects, so each key reference is looked up once.
class ItemReader {
public:
    explicit ItemReader(const bplist::Reader& reader) : reader_(reader) {}

    std::optional<Spending::Item> read(std::uint64_t ref) {
        // No more fields than the writer writes: 60,000 items sharing one dictionary of 60,000
        // fields would otherwise take billions of steps.
        const auto dict = reader_.dict(ref);
        if (!dict || dict->count > itemKeys.size()) return std::nullopt;
        std::array<std::optional<std::uint64_t>, 3> values;
        for (std::uint64_t i = 0; i < dict->count; ++i) {
            // A key other than the three known ones yields 3 and is ignored. It still counts
            // toward the three-field limit, so that item then lacks a field and fails below.
            const auto field = which(reader_.item(*dict, i));
            if (!field) return std::nullopt;
            if (*field < 3) values[static_cast<std::size_t>(*field)] = reader_.item(*dict, dict->count + i);
        }
        if (!values[0] || !values[1] || !values[2]) return std::nullopt;
        const auto time = reader_.real(*values[0]);
        const auto model = reader_.integer(*values[1]);
        const auto cost = reader_.real(*values[2]);
        // A time or cost that is no number (nan, inf) would stick in every estimate: broken.
        if (!time || !model || !cost || !std::isfinite(*time) || !std::isfinite(*cost) ||
            *model < std::numeric_limits<int>::min() || *model > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return Spending::Item{*time, static_cast<int>(*model), *cost};
    }

private:
    // 0, 1, 2 for "time", "model", "cost", 3 for another key; none for a key that is not a string.
    std::optional<int> which(std::uint64_t keyRef) {
        for (const auto& [ref, field] : known_) {
            if (ref == keyRef) return field;
        }
        const auto key = reader_.string(keyRef);
        if (!key) return std::nullopt;
        // A key not in itemKeys gives the distance to end, which is 3.
        const int field = static_cast<int>(std::find(itemKeys.begin(), itemKeys.end(), *key) - itemKeys.begin());
        // At most 8 key references are kept. Since items share their key objects, a file written
        // by encodeCache needs only three.
        if (known_.size() < 8) known_.emplace_back(keyRef, field);
        return field;
    }

    const bplist::Reader& reader_;
    std::vector<std::pair<std::uint64_t, int>> known_;
};

}  // namespace

std::optional<SpendingCache> decodeCache(std::string_view bytes) {
    const auto reader = bplist::Reader::open(bytes);
    if (!reader) return std::nullopt;
    const auto root = fieldsOf(*reader, reader->top(), rootKeys);
    // Every root key except the last, "pruned", must be present.
    if (!root || !std::all_of(root->begin(), root->end() - 1, [](const auto& value) { return value.has_value(); })) {
        return std::nullopt;
    }
    const auto& [version, models, offsets, keys, items, pruned] = *root;
    SpendingCache cache;

    // Any integer is accepted here; isValid rejects every version other than cacheVersion.
    const auto versionValue = reader->integer(*version);
    if (!versionValue) return std::nullopt;
    cache.version = *versionValue;

    if (pruned) {  // a version 1 file has none
        const auto prunedValue = reader->real(*pruned);
        if (!prunedValue || !std::isfinite(*prunedValue)) return std::nullopt;
        cache.pruned = *prunedValue;
    }

    const auto modelList = reader->array(*models);
    if (!modelList) return std::nullopt;
    for (std::uint64_t i = 0; i < modelList->count; ++i) {
        auto name = reader->string(reader->item(*modelList, i));
        if (!name) return std::nullopt;
        cache.models.push_back(std::move(*name));
    }

    const auto offsetDict = reader->dict(*offsets);
    if (!offsetDict) return std::nullopt;
    for (std::uint64_t i = 0; i < offsetDict->count; ++i) {
        auto path = reader->string(reader->item(*offsetDict, i));
        // Both the path and its offset must read, or the whole file is rejected.
        const auto offset = reader->integer(reader->item(*offsetDict, offsetDict->count + i));
        if (!path || !offset) return std::nullopt;
        cache.offsets.emplace_back(std::move(*path), *offset);
    }

    const auto keyList = reader->array(*keys);
    if (!keyList) return std::nullopt;
    cache.keys.reserve(keyList->count);
    for (std::uint64_t i = 0; i < keyList->count; ++i) {
        const auto key = reader->unsignedInteger(reader->item(*keyList, i));
        if (!key) return std::nullopt;
        cache.keys.push_back(*key);
    }

    const auto itemList = reader->array(*items);
    if (!itemList) return std::nullopt;
    cache.items.reserve(itemList->count);
    ItemReader itemReader(*reader);
    for (std::uint64_t i = 0; i < itemList->count; ++i) {
        const auto item = itemReader.read(reader->item(*itemList, i));
        if (!item) return std::nullopt;
        cache.items.push_back(*item);
    }
    return cache;
}

bool isValid(const SpendingCache& cache) {
    // Items are only usable when keys[i] and items[i] pair up one to one.
    if (cache.version != cacheVersion || cache.keys.size() != cache.items.size()) return false;
    const auto count = static_cast<std::int64_t>(cache.models.size());
    if (!std::all_of(cache.items.begin(), cache.items.end(),
                     [&](const Spending::Item& item) { return item.model >= 0 && item.model < count; })) {
        return false;
    }
    // State::load gives names indexes through indexOf, which maps a repeated name to its first
    // index without growing models. A duplicate would shift every later name's index away from the
    // one the items use.
    const std::unordered_set<std::string> distinct(cache.models.begin(), cache.models.end());
    return distinct.size() == cache.models.size();
}

}  // namespace corvale::usage
