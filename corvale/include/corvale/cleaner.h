#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corvale/held_item.h"
#include "corvale/in_use.h"
#include "corvale/models.h"
#include "corvale/path_guard.h"
#include "corvale/shell.h"
#include "corvale/trash_ledger.h"

namespace corvale {

// The result of cleaning one candidate: no problem when it was cleaned, else the sentence why not.
struct CleanupOutcome {
    CleanupOutcome(Candidate candidate, std::optional<std::string> problem,
                   std::optional<std::int64_t> left = std::nullopt,
                   std::optional<std::string> note = std::nullopt,
                   std::optional<std::int64_t> freed = std::nullopt)
        : candidate(std::move(candidate)),
          problem(std::move(problem)),
          left(left),
          note(std::move(note)),
          freed(freed) {}

    Candidate candidate;
    std::optional<std::string> problem;
    // With a problem: the bytes left when part of the candidate was deleted for good before it.
    std::optional<std::int64_t> left;
    // Without a problem: what else the user should know (the ledger could not be updated, the tool
    // didn't say what it freed).
    std::optional<std::string> note;
    // Without a problem: the bytes its removal freed when that is known otherwise than by the
    // candidate's size, which then does not stand: what the tool says it reclaimed, or the free
    // space measured before and after on a disk that compresses.
    std::optional<std::int64_t> freed;
    const std::string& id() const { return candidate.id(); }
};

// What cleaning one candidate did, besides cleaning it: as CleanupOutcome's `note` and `freed`.
struct Cleaned {
    std::optional<std::string> note;
    std::optional<std::int64_t> freed;
};

// Cleaning a candidate stopped after part of it was deleted for good: what stopped it, and the bytes
// left.
struct PartlyCleaned : std::runtime_error {
    PartlyCleaned(const std::string& what, std::int64_t left) : std::runtime_error(what), left(left) {}
    std::int64_t left;
};

// The result of one cleanup run.
struct CleanupReport {
    std::vector<CleanupOutcome> outcomes;  // one per candidate, in the order given
    std::int64_t freedBytes = 0;           // free space after the run minus before, never below 0
    std::vector<std::string> notes;        // extra sentences for the user

    std::vector<CleanupOutcome> failed() const;
    // Whether something went to the Trash: a cleaned `delete` or `trash` candidate.
    bool movedToTrash() const;
};

// Carries out the removals the user confirmed. Every candidate is checked again just before it is
// touched (its safety, the path rules, what is open, git, Docker or the simulator list), and what
// leaves a folder goes to the Trash and into the ledger; only items the ledger confirms are ever
// deleted for good. A new Cleaner is made for every run; it keeps nothing between runs.
class Cleaner {
public:
    using InUseProvider = std::function<InUse()>;
    // Moves a held item to the Trash and returns where it now lies; throws when it can't.
    using ToTrash = std::function<std::filesystem::path(const HeldItem&)>;
    // Called once per candidate, with its position in the given list, before it is touched.
    using Progress = std::function<void(std::size_t index, const Candidate& candidate)>;

    Cleaner(std::filesystem::path home, ScanSettings settings, ToTrash toTrash,
            InUseProvider inUse = &InUse::current);

    // The user's Trash, under the data home of the moment of each move.
    static const ToTrash systemTrash;
    // The Trash under the given data home.
    static ToTrash trashIn(std::filesystem::path dataHome);

    // Cleans the candidates strictly one after another; a failure never stops the run. Blocks.
    CleanupReport run(const std::vector<Candidate>& candidates, const Progress& progress = {}) const;
    // Cleans one candidate; throws a Refusal or the system's error when it does not, PartlyCleaned
    // when part of it went.
    Cleaned perform(const Candidate& candidate) const;

    std::filesystem::path home;
    ScanSettings settings;  // judges a worktree again
    PathGuard pathGuard;
    InUseProvider inUse;
    ToTrash toTrash;
    TrashLedger ledger;
    // Where the home Trash lies, the one items in it are emptied from.
    std::filesystem::path trashDataHome;

private:
    std::optional<std::string> deleteItems(const CleanupAction::Delete& action, const Candidate& candidate) const;
    std::optional<std::string> trashItems(const CleanupAction::Trash& action, const Candidate& candidate) const;
    Cleaned emptyTrash(const CleanupAction::EmptyTrash& action, const Candidate& candidate) const;
    // Holds each path the rule passes, as the very object the rule judged before the in-use
    // snapshot, and refuses when the owner or an item is in use.
    std::vector<HeldItem> holdChecked(const std::vector<std::filesystem::path>& paths,
                                      void (PathGuard::*rule)(const std::filesystem::path&) const,
                                      const std::optional<std::filesystem::path>& owner) const;
    // The items in the Trash and in the ledger, each recorded as soon as it lies there; the note
    // when the ledger holds not all of them.
    std::optional<std::string> moveToTrash(const std::vector<HeldItem>& items,
                                           const std::vector<std::filesystem::path>& paths, const Candidate& candidate,
                                           const std::optional<std::filesystem::path>& owner) const;

    // The actions carried out by the tool that owns the item.
    Cleaned performWithTool(const CleanupAction& action, const Candidate& candidate) const;
    // Counts as removed only once the manifest the scan found is gone.
    void removeOllamaModel(const std::string& name, const Candidate& candidate) const;
    // Docker's prune of images or build cache: what it says it reclaimed; refused when it removed
    // nothing (`kept` says what Docker keeps).
    static Cleaned prune(const std::vector<std::string>& args, const std::string& kept);
    void removeWorktree(const CleanupAction::RemoveWorktree& action, const Candidate& candidate) const;
    void removeDockerVolumes(const std::vector<std::string>& names) const;
    void eraseSimulator(const std::string& device) const;
    // The Colima step after Docker removals: trims Colima's disk when it runs; its one note.
    std::vector<std::string> returnDockerSpace() const;
    static bool colimaRuns();
    static const std::string colimaNote;
    // Turns a failed command into a Refusal.
    static void check(const CommandResult& result);
};

}  // namespace corvale
