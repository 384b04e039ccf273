// The spending cache file: whatever decodes writes back to a file that decodes the same, and a
// small file never decodes into much more than itself (nor takes long: libFuzzer's time-out).
#include <bit>

#include "fuzz_kit.h"
#include "usage/spending_cache.h"

using fuzzkit::require;
using namespace corvale;

namespace {

// Comparing bit patterns makes a NaN equal to itself and keeps -0 apart from +0, where == would
// fail a faithful round trip of a NaN.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Every field is compared, with the doubles compared bit for bit.
bool same(const usage::SpendingCache& a, const usage::SpendingCache& b) {
    if (a.version != b.version || a.models != b.models || a.offsets != b.offsets || a.keys != b.keys ||
        a.items.size() != b.items.size() || !sameBits(a.pruned, b.pruned)) {
        return false;
    }
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        const auto &x = a.items[i], &y = b.items[i];
        if (!sameBits(x.time, y.time) || x.model != y.model || !sameBits(x.cost, y.cost)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzzkit::bytes(data, size);
    const auto cache = usage::decodeCache(bytes);
    if (!cache) return 0;

    // Sums the bytes of every model name and every offset path, the parts whose decoded size could
    // outgrow the file.
    std::size_t text = 0;
    for (const auto& model : cache->models) text += model.size();
    for (const auto& [path, offset] : cache->offsets) text += path.size();
    require(text <= 2 * size, "names decode within twice the file's size");
    require(cache->keys.size() <= size && cache->items.size() <= size, "no more keys or items than bytes");

    const auto written = usage::encodeCache(*cache);
    // A cache with differing counts of keys and items can decode but must be refused by the
    // encoder, which ends the check there.
    if (cache->keys.size() != cache->items.size()) {
        require(!written, "keys and items that differ in number are not written");
        return 0;
    }
    require(written.has_value(), "a decoded cache is written");
    const auto again = usage::decodeCache(written->view());
    require(again && same(*again, *cache), "what is written decodes the same");
    // Validity is compared, not required, since a cache may decode yet be invalid.
    require(usage::isValid(*again) == usage::isValid(*cache), "validity survives the round trip");
    return 0;
}
