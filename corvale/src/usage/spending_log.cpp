#include "corvale/spending_log.h"

#include <sys/stat.h>

#include <array>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "corvale/concurrent_map.h"
#include "corvale/files.h"
#include "usage/cache_saver.h"
#include "usage/entry_table.h"
#include "usage/log_files.h"
#include "usage/spending_cache.h"

namespace corvale {
namespace {

constexpr double window = 2'678'400;  // 31 days
constexpr int filesAtOnce = 4;
// A cache file beyond this is not ours to read (a month of entries takes a small part of it).
constexpr std::size_t largestCache = std::size_t{256} << 20;

struct Source {
    const char* folder;
    bool isCodex;
};
constexpr std::array<Source, 2> sources{{{".claude/projects", false}, {".codex/sessions", true}}};

bool exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

struct SpendingLog::State {
    std::filesystem::path home;
    std::filesystem::path file;
    std::unordered_map<std::string, std::int64_t> offsets;  // log path to the bytes read
    std::vector<std::string> models;                        // in the order first seen; never shrinks
    std::unordered_map<std::string, int> modelIndex;
    usage::EntryTable entries;
    bool isLoaded = false;
    std::mutex refreshing;  // held for a whole refresh, and while the state is encoded
    usage::CacheSaver saver;  // last: stops before the state it encodes goes

    State(std::filesystem::path h, std::filesystem::path f)
        : home(std::move(h)), file(std::move(f)), saver(file, [this] { return encode(); }) {}

    int indexOf(const std::string& model) {
        const auto [at, added] = modelIndex.try_emplace(model, static_cast<int>(models.size()));
        if (added) models.push_back(model);
        return at->second;
    }

    // Fills the empty state from the cache file once per process; a file that breaks any rule is
    // ignored as a whole.
    void load() {
        if (isLoaded) return;
        isLoaded = true;
        const auto bytes = readFile(file, largestCache);
        if (!bytes) return;
        auto cache = usage::decodeCache(*bytes);
        if (!cache || !usage::isValid(*cache)) return;
        for (const auto& model : cache->models) indexOf(model);
        offsets.insert(cache->offsets.begin(), cache->offsets.end());
        entries.reserve(cache->keys.size());
        for (std::size_t i = 0; i < cache->keys.size(); ++i) entries.put(cache->keys[i], cache->items[i]);
    }

    // The cache file's bytes, leaving out the offsets of logs that are gone. Runs on the saver's
    // thread.
    std::optional<bplist::Bytes> encode() {
        const std::lock_guard lock(refreshing);
        std::vector<std::pair<std::string, std::int64_t>> present;
        for (const auto& entry : offsets) {
            if (exists(entry.first)) present.push_back(entry);
        }
        return usage::encodeCache({usage::cacheVersion, models, present, entries.keys(), entries.items()});
    }

    std::vector<Job> jobs(Date cutoff) const {
        std::vector<Job> result;
        for (const auto& source : sources) {
            for (const auto& log : usage::logFiles(home / source.folder)) {
                if (!(log.modified >= cutoff)) continue;
                const auto known = offsets.find(log.path);
                const std::int64_t from = known == offsets.end() ? 0 : known->second;
                if (log.size == from) continue;
                result.push_back({log.path, source.isCodex || log.size < from ? 0 : from, source.isCodex});
            }
        }
        return result;
    }

    // Takes the read's entries in, releasing them as it goes.
    void merge(const Job& job, Read& read) {
        offsets[job.url.string()] = read.offset;
        std::vector<int> global;
        global.reserve(read.models.size());
        for (const auto& model : read.models) global.push_back(indexOf(model));
        const auto& found = read.found;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i + 8 < found.size()) entries.prefetch(found[i + 8].key);
            entries.put(found[i].key, {found[i].time, global[found[i].model], found[i].cost});
        }
        std::vector<Found>().swap(read.found);
    }
};

SpendingLog::SpendingLog(std::filesystem::path home, std::filesystem::path folder)
    : state_(std::make_unique<State>(std::move(home), std::move(folder) / "spending.plist")) {}

SpendingLog::~SpendingLog() = default;

Spending SpendingLog::refresh(Date now) {
    State& state = *state_;
    std::optional<Spending> spending;
    bool changed = false;
    {
        const std::lock_guard lock(state.refreshing);
        state.load();
        const Date cutoff = now - window;
        const auto jobs = state.jobs(cutoff);
        auto reads = concurrentMap(jobs, filesAtOnce, [cutoff](const Job& job) {
            return job.isCodex ? codex(job.url, cutoff) : claude(job.url, job.from, cutoff);
        });
        std::size_t found = state.entries.size();
        for (const auto& read : reads) found += read.found.size();
        state.entries.reserve(found);
        for (std::size_t i = 0; i < jobs.size(); ++i) state.merge(jobs[i], reads[i]);
        const std::size_t pruned = state.entries.prune(cutoff);
        changed = !jobs.empty() || pruned > 0;
        spending.emplace(state.models, state.entries.items());
    }
    // Outside the lock: without a thread to spare, the save runs here and takes the lock itself.
    if (changed) state.saver.request();
    return std::move(*spending);
}

}  // namespace corvale
