// The two session-log readers over one file: entries are priced at a finite, non-negative cost and
// dated at or after the cutoff; a Claude Code log read from a line's start gives exactly the
// entries of the lines after it; a Codex log read twice gives the very same keys.
#include <cmath>
#include <fstream>

#include "corvale/spending_log.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using corvale::SpendingLog;

namespace {

const std::string& scratchFile() {
    static const std::string path = (fuzzkit::scratch() / "log.jsonl").string();
    return path;
}

struct Entry {
    double time, cost;
    std::string model;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const SpendingLog::Read& read, double cutoff) {
    std::vector<Entry> out;
    for (const auto& found : read.found) {
        require(std::isfinite(found.cost) && found.cost >= 0, "a cost is finite and not negative");
        require(found.time >= cutoff, "an entry is not older than the cutoff");
        require(found.model < read.models.size(), "an entry's model is one of the read's");
        out.push_back({found.time, found.cost, read.models[found.model]});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const double cutoff = in.ConsumeBool() ? 0 : in.ConsumeFloatingPointInRange<double>(1.6e9, 1.9e9);
    const std::string content = in.ConsumeRemainingBytesAsString();
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc) << content;

    const auto whole = SpendingLog::claude(scratchFile(), 0, cutoff);
    const auto all = entries(whole, cutoff);
    // From the start of the second complete line on.
    const auto first = content.find('\n');
    if (first != std::string::npos) {
        const auto from = static_cast<std::int64_t>(first + 1);
        const auto tail = SpendingLog::claude(scratchFile(), from, cutoff);
        require(tail.offset == whole.offset, "both reads end after the last line break");
        const auto rest = entries(tail, cutoff);
        require(rest.size() <= all.size() &&
                    std::equal(rest.begin(), rest.end(), all.end() - static_cast<std::ptrdiff_t>(rest.size())),
                "a read from a line's start gives the entries after it");
    }

    const auto once = SpendingLog::codex(scratchFile(), cutoff);
    const auto twice = SpendingLog::codex(scratchFile(), cutoff);
    require(entries(once, cutoff) == entries(twice, cutoff), "a Codex log reads the same twice");
    for (std::size_t i = 0; i < once.found.size(); ++i) {
        require(once.found[i].key == twice.found[i].key, "a Codex entry's key depends on the file alone");
    }
    return 0;
}
