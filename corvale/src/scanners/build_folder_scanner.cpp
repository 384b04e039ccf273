/*
 * Turns reported build folders into cleanup offers, one per checkout. scan first groups the
 * folders by checkout, dropping any that lie under a skipped path. It then runs candidate on each
 * group through concurrentMap. candidate filters by idle age and the in-use lookup, measures
 * sizes, asks git which folders are ignored and untracked, and passes the survivors to offer.
 * offer chooses the safety and reason text from what the size walk found, and summary names the
 * folders by their last path component.
 */
#include "corvale/build_folder_scanner.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_map>

#include "build_folder_git.h"
#include "corvale/concurrent_map.h"
#include "corvale/git.h"
#include "corvale/paths.h"
#include "corvale/worktree_rules.h"

namespace corvale::BuildFolderScanner {
namespace fs = std::filesystem;

namespace {

// The width passed to concurrentMap in scan.
constexpr int groupsAtOnce = 6;

// One checkout with its build folders, each path at most once, in the order first met.
struct Group {
    fs::path checkout;
    std::vector<fs::path> folders;
};

// The folders' sizes together, with the repositories found in them named from the checkout.
DiskUsage sum(const std::vector<DiskUsage>& sizes, const std::vector<std::size_t>& which,
              const std::vector<fs::path>& folders, const fs::path& checkout) {
    // Repositories inside each folder are named relative to the checkout; for example, checkout
    // /src/app and folder /src/app/node_modules give node_modules.
    DiskUsage total;
    for (const std::size_t i : which)
        total += sizes[i].namedFrom(folders[i].lexically_relative(checkout));
    return total;
}

// Cheap tests first: dates and the in-use lookup cost no process, so an active or busy checkout
// never reaches git or the size walk; folders too small to offer even all together never reach git.
std::optional<Candidate> candidate(const Group& group, const ScanContext& context) {
    // The checkout's last git activity comes first, then each folder's modification time;
    // idleSince keeps the newest, so one recent touch anywhere holds back the whole group.
    std::vector<std::optional<Date>> dates{Git::lastActivity(group.checkout)};
    for (const auto& folder : group.folders) dates.push_back(modified(folder));
    const auto lastUse = idleSince(dates, context);
    if (!lastUse || context.inUse.touches(group.checkout)) return std::nullopt;

    std::vector<DiskUsage> sizes;
    for (const auto& folder : group.folders) sizes.push_back(DiskUsage::measure(folder));
    // The first size test covers every folder: if even all of them together fall below
    // minimumBytes, no subset can pass, so git is never run.
    std::vector<std::size_t> all(sizes.size());
    std::iota(all.begin(), all.end(), 0);
    if (sum(sizes, all, group.folders, group.checkout).reclaimable < minimumBytes)
        return std::nullopt;

    // Only the folders git reports as ignored and untracked go on, and only their sizes are summed
    // for the offer; for example, indexes {0, 2} out of three folders count the first and the
    // third.
    const auto indexes = deletableIndexes(group.folders, group.checkout);
    if (indexes.empty()) return std::nullopt;
    std::vector<fs::path> folders;
    for (const std::size_t i : indexes) folders.push_back(group.folders[i]);
    return offer(group.checkout, folders, sum(sizes, indexes, group.folders, group.checkout),
                 *lastUse, context);
}

// Skipped paths and folder URLs are compared by real path, so a link into a skipped tree is
// skipped too; realPath runs for each folder only when something is being skipped.
std::vector<Group> groupByCheckout(const std::vector<BuildFolder>& folders, const std::vector<fs::path>& skipping) {
    std::vector<std::string> skipped;
    for (const auto& folder : skipping) skipped.push_back(realPath(folder).native());
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> slot;
    for (const auto& folder : folders) {
        if (!skipped.empty()) {
            const std::string real = realPath(folder.url).native();
            if (std::any_of(skipped.begin(), skipped.end(), [&](const auto& s) { return liesInside(real, s); })) continue;
        }
        // Groups keep the order in which their checkouts first appear; slot maps a checkout's path
        // text to its group's index.
        const auto [it, added] = slot.try_emplace(folder.checkout.native(), groups.size());
        if (added) groups.push_back({folder.checkout, {}});
        // A folder met twice (overlapping roots) is offered and counted once.
        auto& kept = groups[it->second].folders;
        if (std::find(kept.begin(), kept.end(), folder.url) == kept.end()) kept.push_back(folder.url);
    }
    return groups;
}

// A path ending in a separator has no filename, so /a/b/ falls back to its parent's last component
// and gives b.
std::string lastComponent(const fs::path& path) {
    return path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
}

}  // namespace

ScanResult scan(const std::vector<BuildFolder>& folders, const std::vector<fs::path>& skipping,
                const ScanContext& context) {
    const auto groups = groupByCheckout(folders, skipping);
    // Each group yields an optional candidate; a group that fails any test adds nothing to the
    // result.
    auto offers = concurrentMap(groups, groupsAtOnce, [&](const Group& group) { return candidate(group, context); });
    std::vector<Candidate> candidates;
    for (auto& offer : offers) {
        if (offer) candidates.push_back(std::move(*offer));
    }
    return ScanResult(Category::buildFolders, std::move(candidates));
}

// Missing dates are ignored. If none are left, or the newest is fewer than buildIdleDays whole
// days old, the result is none; with buildIdleDays 14, a newest date 20 days back is returned and
// one 10 days back gives none.
std::optional<Date> idleSince(const std::vector<std::optional<Date>>& dates, const ScanContext& context) {
    std::optional<Date> newest;
    for (const auto& date : dates) {
        if (date) newest = std::max(newest.value_or(*date), *date);
    }
    if (!newest || wholeDays(*newest, context.now) < context.settings.buildIdleDays) return std::nullopt;
    return newest;
}

std::optional<Candidate> offer(const fs::path& checkout, const std::vector<fs::path>& folders, const DiskUsage& usage,
                               Date lastUse, const ScanContext& context) {
    // This is checked again because candidate may pass a subset of the folders whose total is
    // smaller than the one it tested first.
    if (usage.reclaimable < minimumBytes) return std::nullopt;
    const std::string unused =
        "unused for " + std::to_string(wholeDays(lastUse, context.now)) + " days.";
    // What no install or build brings back: another repository's commits, or whatever lies where
    // the walk could not look.
    Safety safety = Safety::safe;
    std::string reason = summary(folders) + ". Comes back on the next install or build; " + unused;
    // A repository inside outranks an unreadable part: blocked replaces the whole reason, dropping
    // the folder summary and the idle days. sharedNote is appended in every case.
    if (!usage.repositories.empty()) {
        safety = Safety::blocked;
        reason = "Holds a git repository: " + WorktreeRules::list(usage.repositories) + ".";
    } else if (usage.partial) {
        safety = Safety::review;
        reason = summary(folders) + ". Part of it couldn't be read; " + unused;
    }
    return Candidate(checkout.string(), Category::buildFolders, lastComponent(checkout),
                     reason + usage.sharedNote(), usage.reclaimable, lastUse, safety,
                     CleanupAction::Delete{folders, checkout}, checkout, std::nullopt);
}

// Counts folders by last component, giving one piece per name: the count, a fixed marker, then the
// name. Pieces are sorted as whole text, so the count leads the order, and joined with commas.
std::string summary(const std::vector<fs::path>& folders) {
    std::map<std::string, int> counts;
    for (const auto& folder : folders) ++counts[lastComponent(folder)];
    std::vector<std::string> pieces;
    for (const auto& [name, count] : counts) pieces.push_back(std::to_string(count) + "\xC3\x97 " + name);
    std::sort(pieces.begin(), pieces.end());
    std::string text;
    for (const auto& piece : pieces) text += (text.empty() ? "" : ", ") + piece;
    return text;
}

}  // namespace corvale::BuildFolderScanner
