/*
 * Runs the worktree scan and the build-folder scan together: build folders that cannot lie in a
 * linked worktree are measured on a side thread while the worktrees are judged. The rest are
 * measured afterwards and are given the locations of the worktrees about to be removed. The
 * worktree result is yielded first. One build-folder result follows, with the side thread's rows
 * ahead of the others.
 */
#include "corvale/project_scan.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "corvale/cancel.h"
#include "corvale/paths.h"
#include "corvale/worktree_scanner.h"
#include "disk/guarded_scan.h"

namespace corvale::ProjectScan {
namespace fs = std::filesystem;
namespace {

using detail::guarded;

// The build folders of the checkouts that no linked worktree can hold, and the others, which wait
// for the worktrees' verdicts. A checkout goes whole to one side.
struct Split {
    std::vector<BuildFolder> free, held;
};

Split split(const ProjectIndex& index) {
    const auto linked = WorktreeScanner::linkedFolders(index.repos);
    // When the linked worktrees can't be listed, every build folder is held and judged after the
    // worktrees.
    if (!linked) return {{}, index.buildFolders};
    std::vector<std::string> worktrees;  // both forms of each, as the later skip test compares real paths
    for (const auto& folder : *linked) {
        worktrees.push_back(standardized(folder).native());
        worktrees.push_back(realPath(folder).native());
    }
    const auto inside = [&](const fs::path& folder) {
        const std::string real = realPath(folder).native();
        return std::any_of(worktrees.begin(), worktrees.end(),
                           [&](const std::string& w) { return real == w || liesInside(real, w); });
    };
    // One build folder in or at a worktree holds its whole checkout. For example, with /p/wt a
    // worktree, checkout /p with /p/target and /p/wt/node_modules sends both folders to held.
    std::unordered_set<std::string> held;
    if (!worktrees.empty()) {
        for (const auto& folder : index.buildFolders) {
            if (inside(folder.url)) held.insert(folder.checkout.native());
        }
    }
    Split result;
    for (const auto& folder : index.buildFolders) {
        (held.contains(folder.checkout.native()) ? result.held : result.free).push_back(folder);
    }
    return result;
}

}  // namespace

void run(const ProjectIndex& index, const ScanContext& context, const Worktrees& worktrees,
         const BuildFolders& buildFolders, const std::function<void(ScanResult)>& yield) {
    Split parts = split(index);
    std::optional<ScanResult> early;
    std::jthread side;
    if (!parts.free.empty()) {
        try {
            // The stop token is taken on this thread and handed to the side thread's scope, so
            // cancelling the scan also reaches the side measure.
            side = std::jthread([&, token = currentStopToken()] {
                CancelScope scope(token);
                early = guarded(Category::buildFolders, [&] { return buildFolders(parts.free, {}, context); });
            });
        } catch (const std::system_error&) {  // no thread to spare: judged after the worktrees
            parts.held.insert(parts.held.end(), parts.free.begin(), parts.free.end());
            parts.free.clear();
        }
    }
    ScanResult found = guarded(Category::worktrees, [&] { return worktrees(index.repos, context); });
    std::vector<fs::path> skipping;
    // A worktree row with both an action and a location may be removed, so held build folders
    // under it are skipped.
    for (const auto& candidate : found.candidates) {
        if (candidate.action() && candidate.location()) skipping.push_back(*candidate.location());
    }
    yield(std::move(found));

    std::vector<Candidate> candidates;
    // This is left out only when the side thread took every folder. With no build folders at all,
    // it still runs on an empty list.
    if (!parts.held.empty() || parts.free.empty()) {
        candidates = guarded(Category::buildFolders, [&] { return buildFolders(parts.held, skipping, context); })
                         .candidates;
    }
    // The side thread writes `early`, so it must finish before `early` is read.
    if (side.joinable()) side.join();
    if (early) candidates.insert(candidates.begin(), early->candidates.begin(), early->candidates.end());
    yield(ScanResult(Category::buildFolders, std::move(candidates)));
}

}  // namespace corvale::ProjectScan
