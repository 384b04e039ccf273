#include "corvale/cleaner.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "cleaning/command_problem.h"
#include "cleaning/settled_space.h"
#include "corvale/build_folder_scanner.h"
#include "corvale/disk.h"
#include "corvale/paths.h"
#include "corvale/utf8.h"
#include "disk/cleanable.h"
#include "platform/trash.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

std::int64_t freeSpace() { return DiskSpace::current(homeFolder()).free; }

CleanupOutcome attempt(const Cleaner& cleaner, const Candidate& candidate) {
    try {
        auto done = cleaner.perform(candidate);
        return {candidate, std::nullopt, std::nullopt, std::move(done.note), done.freed};
    } catch (const PartlyCleaned& stopped) {
        return {candidate, stopped.what(), stopped.left};
    } catch (const std::exception& error) {
        return {candidate, error.what()};
    }
}

bool removesDockerData(const Candidate& candidate) {
    const auto& action = candidate.action();
    return action && (action->is<CleanupAction::DockerVolumes>() || action->is<CleanupAction::DockerImages>() ||
                      action->is<CleanupAction::DockerBuildCache>());
}

// A candidate that is never cleaned: it has no action or is blocked.
bool staysPut(const Candidate& candidate) { return !candidate.action() || candidate.safety() == Safety::blocked; }

bool returnsColimaSpace(const Candidate& candidate) {
    return candidate.action() && candidate.action()->is<CleanupAction::ReturnColimaSpace>();
}

// The first `count` characters of UTF-8 text, never cutting one in two.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return utf8Prefix(text, end);
}

std::string entryTitle(const Candidate& candidate, const fs::path& path, const std::optional<fs::path>& owner,
                       std::size_t count) {
    if (owner && liesInside(path, *owner)) {
        return candidate.title() + "/" + path.string().substr(owner->string().size() + 1);
    }
    if (count == 1) return candidate.title();
    return candidate.title() + " · " + path.filename().string();
}

}  // namespace

const Cleaner::ToTrash Cleaner::systemTrash = [](const HeldItem& item) {
    return platform::moveToTrash(item, dataHome());
};

Cleaner::ToTrash Cleaner::trashIn(fs::path dataHome) {
    return [dataHome = std::move(dataHome)](const HeldItem& item) { return platform::moveToTrash(item, dataHome); };
}

Cleaner::Cleaner(fs::path h, ScanSettings s, ToTrash trash, InUseProvider provider)
    : home(std::move(h)),
      settings(std::move(s)),
      pathGuard(home, "/Applications"),
      inUse(std::move(provider)),
      toTrash(std::move(trash)),
      ledger(TrashLedger::forHome(home)),
      trashDataHome(dataHomeFor(home)) {}

std::vector<CleanupOutcome> CleanupReport::failed() const {
    std::vector<CleanupOutcome> result;
    std::copy_if(outcomes.begin(), outcomes.end(), std::back_inserter(result),
                 [](const CleanupOutcome& outcome) { return outcome.problem.has_value(); });
    return result;
}

bool CleanupReport::movedToTrash() const {
    return std::any_of(outcomes.begin(), outcomes.end(), [](const CleanupOutcome& outcome) {
        return !outcome.problem && outcome.candidate.action() && outcome.candidate.action()->goesToTrash();
    });
}

CleanupReport Cleaner::run(const std::vector<Candidate>& candidates, const Progress& progress) const {
    const std::int64_t before = freeSpace();
    std::vector<std::optional<CleanupOutcome>> outcomes(candidates.size());
    // Colima's trim runs at most once a run. A Colima row with Docker removals after it waits for
    // them, so that its trim also hands back what they free.
    bool trimmed = false;
    std::optional<std::string> trimProblem;
    const auto trim = [&](std::size_t i) {
        if (!trimmed) trimProblem = attempt(*this, candidates[i]).problem;
        trimmed = true;
        outcomes[i] = CleanupOutcome{candidates[i], trimProblem};
    };
    std::vector<std::size_t> waiting;
    bool dockerRemoved = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        if (progress) progress(i, candidate);
        if (!returnsColimaSpace(candidate) || staysPut(candidate)) {
            outcomes[i] = attempt(*this, candidate);
            dockerRemoved = dockerRemoved || (!outcomes[i]->problem && removesDockerData(candidate));
        } else if (!trimmed && std::any_of(candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                           candidates.end(), removesDockerData)) {
            waiting.push_back(i);
        } else {
            trim(i);
        }
    }
    for (const std::size_t i : waiting) trim(i);

    CleanupReport report;
    if (dockerRemoved && !trimmed) {
        report.notes = returnDockerSpace();
    } else if (dockerRemoved && trimProblem && colimaRuns()) {
        report.notes.push_back(colimaNote);
    }
    for (auto& outcome : outcomes) report.outcomes.push_back(std::move(*outcome));
    report.freedBytes = std::max<std::int64_t>(0, freeSpace() - before);
    return report;
}

Cleaned Cleaner::perform(const Candidate& candidate) const {
    if (staysPut(candidate)) throw Refusal("This stays.");
    const CleanupAction& action = *candidate.action();
    if (const auto* items = action.get<CleanupAction::Delete>())
        return {deleteItems(*items, candidate), std::nullopt};
    if (const auto* items = action.get<CleanupAction::Trash>())
        return {trashItems(*items, candidate), std::nullopt};
    if (const auto* items = action.get<CleanupAction::EmptyTrash>()) return emptyTrash(*items, candidate);
    return performWithTool(action, candidate);
}

std::optional<std::string> Cleaner::deleteItems(const CleanupAction::Delete& action, const Candidate& candidate) const {
    const auto held = holdChecked(action.paths, &PathGuard::checkDelete, action.owner);
    if (action.owner && BuildFolderScanner::deletable(action.paths, *action.owner).size() != action.paths.size()) {
        throw Refusal("Is in git by now.");
    }
    return moveToTrash(held, action.paths, candidate, action.owner);
}

std::optional<std::string> Cleaner::trashItems(const CleanupAction::Trash& action, const Candidate& candidate) const {
    const auto held = holdChecked(action.paths, &PathGuard::checkTrash, std::nullopt);
    return moveToTrash(held, action.paths, candidate, std::nullopt);
}

std::vector<HeldItem> Cleaner::holdChecked(const std::vector<fs::path>& paths,
                                           void (PathGuard::*rule)(const fs::path&) const,
                                           const std::optional<fs::path>& owner) const {
    for (const auto& path : paths) {
        (pathGuard.*rule)(path);
        if (const auto mounted = detail::mountedInside(path, owner)) throw Refusal(*mounted);
    }
    // What the rules pass is each item under its folders resolved once, never following the item
    // itself, and the very object found there.
    std::vector<HeldItem::Identity> checked;
    for (const auto& path : paths) {
        checked.push_back(HeldItem::hold(HeldItem::resolveFolders(path)).identity());
        (pathGuard.*rule)(checked.back().path);
    }
    // Taken while nothing is held (held folders would count as open in this very process); it may
    // take a minute, so what is held afterwards must be the object that was checked.
    const InUse snapshot = inUse();
    std::vector<HeldItem> held;
    for (const auto& identity : checked) {
        held.push_back(HeldItem::hold(identity));
        (pathGuard.*rule)(held.back().path());
    }
    if (owner && snapshot.touches(*owner))
        throw Refusal(snapshot.inUseReason(owner->filename().string()));
    for (const auto& item : held) {
        if (snapshot.touches(item.path())) throw Refusal(snapshot.inUseReason(item.name()));
    }
    return held;
}

std::optional<std::string> Cleaner::moveToTrash(const std::vector<HeldItem>& items,
                                                const std::vector<fs::path>& paths,
                                                const Candidate& candidate,
                                                const std::optional<fs::path>& owner) const {
    // The items are in the Trash either way; without an entry they are only never offered for
    // deleting for good, which the note tells. Each is recorded before the next moves, so a run
    // stopped halfway, even killed, leaves nothing it moved unrecorded.
    bool recorded = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const fs::path where = toTrash(items[i]);
        const std::string title = entryTitle(candidate, paths[i], owner, paths.size());
        auto entry =
            TrashLedger::record(where, title, candidate.safety(), currentDate(), candidate.maker());
        try {
            if (entry) ledger.add({std::move(*entry)});
        } catch (const std::exception&) {
            entry.reset();
        }
        recorded = recorded && entry;
    }
    if (recorded) return std::nullopt;
    return ledgerNotUpdated;
}

Cleaned Cleaner::emptyTrash(const CleanupAction::EmptyTrash& action,
                            const Candidate& candidate) const {
    std::vector<HeldItem> held;
    for (const auto& path : action.paths) {
        const std::string name = path.filename().string();
        const Refusal notOurs("Brindlecap didn't put " + name + " in the Trash.");
        const auto entry = platform::liesInTrashFiles(path) ? ledger.entry(path) : std::nullopt;
        if (!entry) throw notOurs;
        // The entry must be the one the row was made from: a row of an older scan never deletes an
        // item that has taken its place since.
        // (A row may be stricter than its entry: one holding a repository is shown to be checked.)
        if (candidate.lastUsed() != entry->date || candidate.safety() < entry->safety) {
            throw Refusal(name + " changed in the Trash since the scan.");
        }
        HeldItem item = HeldItem::hold(HeldItem::resolveFolders(path));
        if (item.inode() != entry->fileID || (entry->device && *entry->device != item.device())) throw notOurs;
        // The ledger is only text: the item must lie in a real Trash, not in a folder named like one.
        if (!platform::heldInTrashFiles(item, trashDataHome)) throw notOurs;
        held.push_back(std::move(item));
    }
    // Where a disk compresses, only its free space says what went: counted when every item lies on
    // such a disk, and never more than the row's size.
    std::optional<std::int64_t> freed = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        // Once one item can't be measured so, the rest need no syncs.
        const auto before = freed ? detail::compressingDiskFree(held[i]) : std::nullopt;
        try {
            platform::removeForGood(held[i]);
        } catch (const std::exception& error) {
            if (i == 0 && !dynamic_cast<const platform::PartlyRemoved*>(&error)) throw;
            // What went stays gone: the outcome says what is left and what stopped it.
            std::int64_t left = 0;
            for (std::size_t j = i; j < held.size(); ++j) left += DiskUsage::measure(held[j].path()).reclaimable;
            throw PartlyCleaned(error.what(), left);
        }
        const auto after = before ? detail::compressingDiskFree(held[i]) : std::nullopt;
        if (freed && after) {
            *freed += std::max<std::int64_t>(0, *after - *before);
        } else {
            freed.reset();
        }
    }
    if (freed) freed = std::min(*freed, candidate.bytes());
    std::set<std::string> paths;
    for (const auto& path : action.paths) paths.insert(path.string());
    try {
        ledger.remove(paths);
    } catch (const std::exception&) {
        // Deleted all the same; the entries left confirm nothing once their items are gone.
        return {ledgerNotUpdated, freed};
    }
    return {std::nullopt, freed};
}

std::optional<std::string> commandProblem(const CommandResult& result) {
    if (result.timedOut) return "Took too long and was stopped.";
    if (result.status == 0) return std::nullopt;
    if (!result.stderr.empty()) return std::string(firstCharacters(result.stderr, 300));
    return "Failed (code " + std::to_string(result.status) + ").";
}

void Cleaner::check(const CommandResult& result) {
    if (auto problem = commandProblem(result)) throw Refusal(*problem);
}

}  // namespace corvale
