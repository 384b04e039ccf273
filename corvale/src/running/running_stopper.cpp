/*
 * Stops the items a user picked, each judged against one fresh scan taken before any is touched.
 * The batch stop finds each item's current counterpart by id and hands both to the single-item
 * stop. The single-item stop dispatches by target kind: simulators go through simctl shutdown,
 * containers through docker stop, and processes through terminate plus a restart check. Each
 * outcome is an optional message: none means the item was stopped or had already gone.
 */
#include "corvale/running_stopper.h"

#include <algorithm>

#include "corvale/running_scanner.h"
#include "corvale/shell.h"
#include "running/restart_watch.h"
#include "running/signal_guard.h"

namespace corvale::RunningStopper {
namespace {

// Used only for items the fresh scan no longer lists. Processes count as present while any mark or
// worker is live, a simulator while its udid is among the booted ones, and a container while its
// id is among the full ids docker lists.
bool stillThere(const RunningItem& item) {
    const auto& target = item.target;
    switch (target.kind) {
        case RunningItem::Target::Kind::processes: {
            const auto live = [](const ProcessMark& mark) { return mark.isLive(); };
            return std::any_of(target.marks.begin(), target.marks.end(), live) ||
                   std::any_of(target.workers.begin(), target.workers.end(), live);
        }
        case RunningItem::Target::Kind::simulator: {
            const auto booted = RunningScanner::bootedSimulators();
            return std::any_of(booted.begin(), booted.end(),
                               [&](const RunningScanner::Simulator& s) { return s.udid == target.id; });
        }
        case RunningItem::Target::Kind::container: {
            const auto ids = Shell::run("docker", {"ps", "-q", "--no-trunc"}, 15).lines();
            return std::find(ids.begin(), ids.end(), target.id) != ids.end();
        }
    }
    return false;
}

std::optional<std::string> shutDown(const std::string& udid) {
    if (!RunningScanner::isSafeId(udid)) return simulatorKeptRunning;
    const auto result = Shell::run("xcrun", {"simctl", "shutdown", udid}, 60);
    // Shutting down a simulator that is already off makes simctl fail, so stderr naming the
    // Shutdown state still counts as success.
    if (result.ok() || result.stderr.find("current state: Shutdown") != std::string::npos) return std::nullopt;
    return simulatorKeptRunning;
}

std::optional<std::string> stopProcesses(const RunningItem::Target& target, Patience patience) {
    // This snapshot is taken before any signal, because both listensAgain and restartingJob
    // compare against it.
    const auto before = RestartWatch::before(target.marks);
    if (auto problem = terminate(target.marks, target.workers, patience.tests, patience.pause))
        return problem;
    if (target.ports.empty()) return std::nullopt;
    // If a port is listened on again after the settle time, something restarted the server.
    auto again = RestartWatch::listensAgain(target.ports, before.keeper, patience.settle);
    if (!again) return std::nullopt;
    // The parent that started it again is a runner of its job: the job ends whole.
    if (const auto job = before.keeper
                             ? RestartWatch::restartingJob(*before.keeper, before.serverGroup)
                             : std::vector<ProcessMark>{};
        !job.empty() &&
        !terminate({job.front()}, {job.begin() + 1, job.end()}, patience.tests, patience.pause)) {
        // The restarting job has been ended, so ports are checked once more; startedAgain is
        // reported only if they are still served.
        again = RestartWatch::listensAgain(target.ports, before.keeper, patience.settle);
        if (!again) return std::nullopt;
    }
    return RestartWatch::startedAgain(*again);
}

std::optional<std::string> stopContainer(const std::string& id) {
    if (!RunningScanner::isSafeId(id)) return containerKeptRunning;
    if (Shell::run("docker", {"stop", id}, 60).ok()) return std::nullopt;
    return containerKeptRunning;
}

}  // namespace

std::vector<Outcome> stop(const std::vector<RunningItem>& items, const Progress& progress, Patience patience) {
    const auto look = RunningScanner::scan();
    std::vector<Outcome> outcomes;
    outcomes.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        if (progress) progress(static_cast<int>(index), item);
        // The scan runs once for the batch, so a later item is matched against a look taken before
        // the earlier stops.
        const auto fresh = std::find_if(look.begin(), look.end(), [&](const RunningItem& f) { return f.id == item.id; });
        outcomes.push_back(
            {item, stop(item, fresh != look.end() ? std::optional(*fresh) : std::nullopt, patience)});
    }
    return outcomes;
}

std::optional<std::string> stop(const RunningItem& item, const std::optional<RunningItem>& fresh, Patience patience) {
    if (!fresh) return stillThere(item) ? std::optional<std::string>(usingAgain) : std::nullopt;
    // What the fresh look says Stop must not end is left alone, ticked before or not.
    if (fresh->stopElsewhere) return fresh->stopElsewhere;
    // The fresh target is used, not the stored one, so the current marks, workers and ports are
    // the ones signalled.
    const auto& target = fresh->target;
    switch (target.kind) {
        case RunningItem::Target::Kind::simulator: return shutDown(target.id);
        case RunningItem::Target::Kind::container: return stopContainer(target.id);
        case RunningItem::Target::Kind::processes:
            return stopProcesses(target, patience);
    }
    return std::nullopt;
}

}  // namespace corvale::RunningStopper
