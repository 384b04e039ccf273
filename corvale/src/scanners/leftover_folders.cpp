/*
 * Measures folders and runs one folder through the shared chain of tests that decides whether a
 * tool's leftover folder is offered as a candidate. Sizes come from the folder walker unless a
 * MeasureOverride alive on the same thread has replaced it. offerFolder measures only after every
 * cheaper test has passed, so folders rejected early are never walked.
 */
#include "scanners/leftover_folders.h"

#include "corvale/cancel.h"

namespace corvale::leftovers {
namespace fs = std::filesystem;
namespace {

// Empty unless a MeasureOverride is alive on this thread; nested overrides chain through the
// previous_ value each one saved.
thread_local MeasureOverride::Function measureOverride;

}  // namespace

std::vector<fs::path> children(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    // Stops quietly at the first error, so a folder that fails partway gives the entries read up
    // to that point.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

std::optional<DiskUsage> measured(const fs::path& path) {
    if (measureOverride) return measureOverride(path);
    WalkCounts counts;
    WalkFound found;
    // A nonzero return from the walker counts as failure, and the partial counts are discarded.
    if (measureTree(path, counts, &found) != 0) return std::nullopt;
    return DiskUsage::of(counts, std::move(found));
}

DiskUsage sizeOf(const fs::path& path) {
    return measured(path).value_or(DiskUsage{});
}

DiskUsage sizeOf(const std::vector<fs::path>& paths) {
    DiskUsage sum;
    for (const auto& path : paths) sum += sizeOf(path);
    return sum;
}

// Takes the current override before installing the new one so the destructor can put it back;
// overrides must end in reverse order of creation for each to restore the right one.
MeasureOverride::MeasureOverride(Function function) : previous_(std::move(measureOverride)) {
    measureOverride = std::move(function);
}

MeasureOverride::~MeasureOverride() {
    measureOverride = std::move(previous_);
}

std::optional<Candidate> offerFolder(const fs::path& folder, const ScanContext& context,
                                     const Offer& offer) {
    // A folder where a disk is mounted can't go to the Trash.
    if (stopRequested() || !isRealDirectory(folder) || isMountPoint(folder)) return std::nullopt;
    const auto date = modified(folder);
    if (!date) return std::nullopt;
    // With minIdleDays 30, a folder idle 29 whole days is dropped and one idle 30 goes on to the
    // judge.
    const std::int64_t idleDays = wholeDays(*date, context.now);
    if (idleDays < offer.minIdleDays) return std::nullopt;
    auto judgement = offer.judge(folder, idleDays);
    if (!judgement || context.inUse.touches(folder)) return std::nullopt;
    const DiskUsage usage = sizeOf(folder);
    if (usage.reclaimable < offer.atLeast) return std::nullopt;
    return Candidate(folder.string(), offer.category, offer.title,
                     judgement->reason + usage.sharedNote(), usage.reclaimable, modified(folder),
                     judgement->safety, std::move(judgement->action), folder, offer.maker);
}

Judge always(Safety safety, std::string reason, CleanupAction action) {
    // Captures safety, reason and action by copy; every call returns the same Judgement whatever
    // the folder and idle days.
    return [=](const fs::path&, std::int64_t) { return Judgement{safety, reason, action}; };
}

}  // namespace corvale::leftovers
