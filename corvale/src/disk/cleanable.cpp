/*
 * Marks scan candidates the cleaner would refuse. Each path of a Trash-bound action goes through
 * the PathGuard rules and then a mount test, and a refused candidate is rebuilt as blocked, with
 * the refusal as its reason.
 */
#include "disk/cleanable.h"

#include "corvale/path_guard.h"
#include "corvale/worktree_rules.h"
#include "corvale/worktree_scanner.h"

namespace corvale::detail {
namespace fs = std::filesystem;
namespace {

// The cleaner's refusal of one path, none when it would go ahead.
std::optional<std::string> refusal(const PathGuard& guard, const CleanupAction& action,
                                   const fs::path& path, const std::optional<fs::path>& location) {
    try {
        // A delete faces the delete rules and any other action the trash rules; a refusal comes as
        // a thrown Refusal, whose text is returned.
        if (action.is<CleanupAction::Delete>()) {
            guard.checkDelete(path);
        } else {
            guard.checkTrash(path);
        }
    } catch (const Refusal& refused) {
        return refused.what();
    }
    return mountedInside(path, location);
}

std::optional<std::string> refusal(const PathGuard& guard, const Candidate& candidate) {
    const auto& action = candidate.action();
    // A candidate without an action, or with one that does not go to the Trash, is never blocked
    // here.
    if (!action || !action->goesToTrash()) return std::nullopt;
    const auto& paths = action->is<CleanupAction::Delete>()
                            ? action->get<CleanupAction::Delete>()->paths
                            : action->get<CleanupAction::Trash>()->paths;
    // The first refused path gives the reason.
    for (const auto& path : paths) {
        if (auto refused = refusal(guard, *action, path, candidate.location())) return refused;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> mountedInside(const fs::path& path,
                                         const std::optional<fs::path>& base) {
    const auto verdict = WorktreeRules::mounted(WorktreeScanner::mountsIn(path, base));
    return verdict ? std::optional<std::string>(verdict->reason) : std::nullopt;
}

ScanResult cleanable(ScanResult result, const fs::path& home) {
    const PathGuard guard(home, "/Applications");
    for (auto& candidate : result.candidates) {
        const auto refused = refusal(guard, candidate);
        if (!refused) continue;
        // Drops the category's raw value and the one character after it from the stored id: for a
        // 5-character raw value, the id from index 6 on is kept.
        const std::string id = candidate.id().substr(rawValue(candidate.category()).size() + 1);
        candidate = Candidate(id, candidate.category(), candidate.title(), *refused,
                              candidate.bytes(), candidate.lastUsed(), Safety::blocked,
                              std::nullopt, candidate.location(), candidate.maker());
    }
    return result;
}

}  // namespace corvale::detail
