#include "corvale/spending_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "corvale/concurrent_map.h"
#include "platform/memory.h"
#include "usage/cache_saver.h"
#include "usage/entry_table.h"
#include "usage/log_files.h"
#include "usage/offset_table.h"
#include "usage/spending_cache.h"

namespace corvale {
namespace {

constexpr double window = 2'678'400;  // 31 days
constexpr int filesAtOnce = 4;
// Files are read in batches of at most this many files or bytes, each merged before the next is
// read, so that what the reads found waits in memory for one batch only (a priced line takes a
// kilobyte of log or more, and 32 bytes once read). Each batch waits for its slowest file.
constexpr std::size_t batchFiles = 512;
constexpr std::int64_t batchBytes = std::int64_t{1} << 30;
// A cache file beyond this is not ours to read (a month of entries takes a small part of it).
constexpr std::size_t largestCache = std::size_t{256} << 20;

// The regular file's bytes, up to `limit`; none when it cannot be read.
std::optional<std::vector<char, platform::PopulatedAllocator<char>>> readBytes(const std::filesystem::path& path,
                                                                              std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<char, platform::PopulatedAllocator<char>>> bytes;
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.emplace(std::min(static_cast<std::size_t>(info.st_size), limit));
        std::size_t have = 0;
        while (have < bytes->size()) {
            const ssize_t got = ::pread(fd, bytes->data() + have, bytes->size() - have, static_cast<off_t>(have));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        bytes->resize(have);  // cut short meanwhile: what it held
    }
    ::close(fd);
    return bytes;
}

// One file of a refresh's listing to read from a byte offset.
struct Job {
    std::size_t file = 0;  // its place in the listing
    std::int64_t from = 0;
    bool isCodex = false;
};

}  // namespace

SpendingLog::Logs SpendingLog::Logs::of(const std::filesystem::path& home, const Environment& environment) {
    return {sessionLogFolder(Tool::claude, home, environment), sessionLogFolder(Tool::codex, home, environment)};
}

struct SpendingLog::State {
    Logs logs;
    std::filesystem::path file;
    usage::OffsetTable offsets;       // log path's hash to the bytes read
    std::vector<std::string> models;  // in the order first seen; never shrinks
    std::unordered_map<std::string, int> modelIndex;
    usage::EntryTable entries;
    // The latest time of an entry that a prune removed: entries at or before it may have left (a
    // refresh with the clock ahead prunes them all), so a cutoff that falls back to it or below
    // reads every log again.
    Date pruned = 0;
    // The listing of the last refresh that changed the state, until the cache file written for it
    // names the logs: the paths are kept only that long.
    std::optional<usage::LogList> unsaved;
    bool isLoaded = false;
    std::mutex refreshing;  // held for a whole refresh, and while the state is encoded
    usage::CacheSaver saver;  // last: stops before the state it encodes goes

    State(Logs l, std::filesystem::path f)
        : logs(std::move(l)), file(std::move(f)), saver(file, [this] { return encode(); }) {}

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
        std::optional<usage::SpendingCache> cache;
        if (const auto bytes = readBytes(file, largestCache)) {
            cache = usage::decodeCache({bytes->data(), bytes->size()});
        }
        if (!cache || !usage::isValid(*cache)) return;
        for (const auto& model : cache->models) indexOf(model);
        offsets = usage::OffsetTable(cache->offsets);
        pruned = cache->pruned;
        entries.assign(std::move(cache->keys), std::move(cache->items));
    }

    // The cache file's bytes for the listing that asked for them: the offsets of the logs listed.
    // Runs on the saver's thread.
    std::optional<bplist::Bytes> encode() {
        const std::lock_guard lock(refreshing);
        if (!unsaved) return std::nullopt;  // written for that listing already
        const usage::LogList listed = std::move(*unsaved);
        unsaved.reset();
        std::vector<std::pair<std::string_view, std::int64_t>> present;
        present.reserve(offsets.size());
        for (const auto log : listed) {
            if (const auto offset = offsets.find(log.path)) present.emplace_back(log.path, *offset);
        }
        return usage::encodeCache({usage::cacheVersion, models, present, entries.keys(), entries.items(), pruned});
    }

    // Both agents' logs, Claude Code's first; `codexFrom` is where Codex's begin.
    usage::LogList list(std::size_t& codexFrom) const {
        usage::LogList listed = usage::logFiles(logs.claude);
        const usage::LogList codex = usage::logFiles(logs.codex);
        codexFrom = listed.size();
        listed.reserve(listed.size() + codex.size(), listed.pathBytes() + codex.pathBytes());
        listed.append(codex);
        return listed;
    }

    // The logs to read: those changed since they were read, or with `again`, every one in the
    // window from its start.
    std::vector<Job> jobs(const usage::LogList& listed, std::size_t codexFrom, Date cutoff, bool again) const {
        std::vector<Job> result;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const auto log = listed[i];
            if (!(log.modified >= cutoff)) continue;
            const std::int64_t known = again ? 0 : offsets.find(log.path).value_or(0);
            if (log.size == known) continue;
            const bool isCodex = i >= codexFrom;
            result.push_back({i, isCodex || log.size < known ? 0 : known, isCodex});
        }
        return result;
    }

    // Takes the read's entries in. A Codex count copied into another session's log keeps the time
    // it was first written.
    void merge(const Read& read, bool isCodex) {
        std::vector<int> global;
        global.reserve(read.models.size());
        for (const auto& model : read.models) global.push_back(indexOf(model));
        const auto& found = read.found;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i + 8 < found.size()) entries.prefetch(found[i + 8].key);
            entries.put(found[i].key, {found[i].time, global[found[i].model], found[i].cost}, isCodex);
        }
    }

    // Reads the jobs batch by batch, merging each batch in job order; returns each job's new offset,
    // and adds the number of entries found to `found`.
    std::vector<std::int64_t> read(const usage::LogList& listed, const std::vector<Job>& jobs, Date cutoff,
                                   std::size_t& found) {
        std::vector<std::int64_t> reached;
        reached.reserve(jobs.size());
        for (std::size_t first = 0; first < jobs.size();) {
            std::size_t end = first;
            std::int64_t bytes = 0;
            while (end < jobs.size() && end - first < batchFiles && (end == first || bytes < batchBytes)) {
                bytes += listed[jobs[end].file].size - jobs[end].from;
                ++end;
            }
            const std::vector<Job> batch(jobs.begin() + static_cast<std::ptrdiff_t>(first),
                                         jobs.begin() + static_cast<std::ptrdiff_t>(end));
            const auto reads = concurrentMap(batch, filesAtOnce, [&](const Job& job) {
                const std::filesystem::path url(listed[job.file].path);
                return job.isCodex ? codex(url, cutoff) : claude(url, job.from, cutoff);
            });
            for (std::size_t i = 0; i < reads.size(); ++i) {
                found += reads[i].found.size();
                merge(reads[i], batch[i].isCodex);
                reached.push_back(reads[i].offset);
            }
            first = end;
        }
        return reached;
    }

    // The offsets of the logs listed now: those just read, and the known ones of the rest.
    usage::OffsetTable offsetsAfter(const usage::LogList& listed, const std::vector<Job>& jobs,
                                    const std::vector<std::int64_t>& reached) const {
        std::vector<std::pair<std::uint64_t, std::int64_t>> kept;
        kept.reserve(listed.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::uint64_t key = usage::OffsetTable::keyOf(listed[i].path);
            const bool wasRead = next < jobs.size() && jobs[next].file == i;
            const std::int64_t offset = wasRead ? reached[next++] : offsets.find(key).value_or(0);
            if (offset > 0) kept.emplace_back(key, offset);
        }
        return usage::OffsetTable(std::move(kept));
    }
};

SpendingLog::SpendingLog(Logs logs, const std::filesystem::path& folder)
    : state_(std::make_unique<State>(std::move(logs), folder / "spending.plist")) {
    // A refresh's listing and the cache file's bytes are large and short-lived: they go back to the
    // system when freed, so that the memory at rest is what the state holds.
    platform::mapLargeBlocks();
}

SpendingLog::SpendingLog(const std::filesystem::path& home, const std::filesystem::path& folder)
    : SpendingLog(Logs::of(home), folder) {}

SpendingLog::~SpendingLog() = default;

Spending SpendingLog::refresh(Date now) {
    State& state = *state_;
    std::optional<Spending> spending;
    bool changed = false, large = false;
    {
        const std::lock_guard lock(state.refreshing);
        state.load();
        const Date cutoff = now - window;
        // The clock went back before entries it pruned: what is in the window again is read again.
        const bool again = state.pruned >= cutoff;
        std::size_t codexFrom = 0;
        usage::LogList listed = state.list(codexFrom);
        const auto jobs = state.jobs(listed, codexFrom, cutoff, again);
        std::size_t found = 0;
        const auto reached = state.read(listed, jobs, cutoff, found);
        // What the listing, the jobs and the reads took, in pieces mostly below a large block.
        large = listed.pathBytes() + 64 * listed.size() + sizeof(Found) * found > 2 * platform::largeBlock;
        if (!jobs.empty()) state.offsets = state.offsetsAfter(listed, jobs, reached);
        const auto pruned = state.entries.prune(cutoff);
        // Read again, the logs hold nothing at or after the cutoff that is not in the table.
        const Date left = again ? std::nextafter(cutoff, 0.0) : state.pruned;
        const Date latest = std::max(left, pruned.latest);
        changed = !jobs.empty() || pruned.count > 0 || latest != state.pruned;
        state.pruned = latest;
        if (changed) state.unsaved = std::move(listed);
        spending.emplace(state.models, state.entries.items());
    }
    // Outside the lock: without a thread to spare, the save runs here and takes the lock itself.
    if (changed) state.saver.request();
    if (large) platform::releaseFreeMemory();
    return std::move(*spending);
}

}  // namespace corvale
