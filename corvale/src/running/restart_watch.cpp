/*
 * Decides, after a stop, whether something brings a server back on its ports. before() runs ahead
 * of the signal. It records the parent of the first marked process and the process group of the
 * last. listensAgain() then polls listening sockets until one on a watched port belongs to a
 * process that parent started. restartingJob() and startedAgain() turn that finding into either
 * the job to stop as well or a sentence about where to stop it. Identity is always checked by
 * comparing a ProcessMark's start time with the row read now, not by pid alone.
 */
#include "running/restart_watch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "corvale/running_rules.h"
#include "corvale/running_scanner.h"
#include "running/proc_fs.h"

namespace corvale::RestartWatch {
namespace {

// A mark holds the pid and both start fields, so startedAt can later tell this process from a
// newer one that reuses the pid.
ProcessMark markOf(const Proc& proc) {
    return {proc.pid, proc.started, proc.startTicks};
}

// Whether `keeper` is the process or one of its parents in the table.
bool startedBy(const Proc& proc, const Proc& keeper, const ProcTable& table) {
    const auto keeperMark = markOf(keeper);
    std::set<std::int32_t> seen;
    // Walks up ppid links from the process itself. The walk ends when a parent is missing from the
    // table, or when `seen` meets a pid it already visited, so a loop in the table cannot run
    // forever.
    for (auto at = table.find(proc.pid); at != table.end() && seen.insert(at->first).second;
         at = table.find(at->second.ppid)) {
        // A pid match counts only if that row's start time also matches the keeper's.
        if (at->first == keeper.pid)
            return keeperMark.startedAt(at->second.started, at->second.startTicks);
    }
    return false;
}

}  // namespace

Before before(const std::vector<ProcessMark>& marks) {
    Before found;
    // With no marks, the result has no keeper and a serverGroup of 0.
    if (marks.empty()) return found;
    const auto uid = ::getuid();
    const auto top = ProcessTable::read(marks.front().pid, uid);
    const auto server = ProcessTable::read(marks.back().pid, uid);
    // The group is taken only while the last mark still matches its row; otherwise serverGroup
    // stays 0.
    if (server && marks.back().startedAt(server->started, server->startTicks))
        found.serverGroup = server->pgid;
    // A ppid of 1 or below is never taken as a keeper. If the parent cannot be read, keeper stays
    // empty.
    if (top && marks.front().startedAt(top->started, top->startTicks) && top->ppid > 1) {
        found.keeper = ProcessTable::read(top->ppid, uid);
    }
    return found;
}

std::optional<std::int32_t> listensAgain(const std::vector<int>& ports,
                                         const std::optional<Proc>& keeper, double seconds) {
    constexpr auto pause = std::chrono::milliseconds(100);
    // Fractional seconds become whole milliseconds, for example 2.5 becomes 2500 ms.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::duration<double>(seconds));
    // Once judged, an inode stays in the map, so a socket whose holder failed the check is never
    // rescanned in later rounds.
    std::map<std::uint64_t, std::optional<std::int32_t>>
        judged;  // a listening socket to its process of the job
    for (;;) {
        std::vector<std::uint64_t> fresh;
        for (const auto& [inode, port] : procfs::listeningPorts()) {
            if (std::find(ports.begin(), ports.end(), port) != ports.end() &&
                !judged.contains(inode)) {
                fresh.push_back(inode);
            }
        }
        if (!fresh.empty()) {
            // Read once for every socket that is new, so a look costs nothing while none is.
            const auto table = ProcessTable::current();
            // New inodes are entered without an owner first, so the check below treats them as
            // candidates.
            for (const auto inode : fresh) judged[inode] = std::nullopt;
            for (const auto& [pid, proc] : table) {
                for (const auto inode : proc.sockets) {
                    // Skips sockets that are not watched and those that already have an owner, so
                    // the first matching process in table order wins.
                    if (!judged.contains(inode) || judged[inode]) continue;
                    // Without a keeper, any holder counts.
                    if (!keeper || startedBy(proc, *keeper, table)) judged[inode] = pid;
                }
            }
            // The map is ordered, so the owned socket with the smallest inode decides which pid is
            // returned.
            for (const auto& [inode, pid] : judged) {
                if (pid) return pid;
            }
        }
        // This check runs after the scan, so a socket found in the same round still counts even if
        // the keeper has just ended.
        if ((keeper && !markOf(*keeper).isLive()) || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        // Sleeps for the shorter of 100 ms and the time left, for example 40 ms when that is all
        // that remains; a negative remainder returns at once.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            pause, deadline - std::chrono::steady_clock::now()));
    }
}

std::vector<ProcessMark> restartingJob(const Proc& keeper, std::int32_t serverGroup) {
    const auto table = ProcessTable::current();
    const auto found = table.find(keeper.pid);
    // The keeper must still be in the table with the same start time.
    if (found == table.end() ||
        !markOf(keeper).startedAt(found->second.started, found->second.startTicks))
        return {};
    const Proc& leader = found->second;
    // The keeper must lead its own group, must not lead its session, and that group must be the
    // server's. For example, pid 500, pgid 500, sid 400 and serverGroup 500 qualifies.
    const bool leadsJob =
        leader.pgid == leader.pid && leader.sid != leader.pid && leader.pid == serverGroup;
    if (!leadsJob || RunningRules::isPlaceOfWork(leader, RunningScanner::desktopNames())) return {};
    std::vector<ProcessMark> job{markOf(leader)};
    for (const auto& [pid, row] : table) {
        // A single direct child outside the group voids the whole job.
        if (row.ppid == leader.pid && row.pgid != leader.pid) return {};  // it keeps other work too
        // Group members follow the keeper, in table order.
        if (row.pgid == leader.pid && pid != leader.pid) job.push_back(markOf(row));
    }
    return job;
}

std::string startedAgain(std::int32_t pid) {
    const auto table = ProcessTable::current();
    const auto found = table.find(pid);
    // A pid that is gone, or an owner that is not named, falls through to the general sentence.
    if (found != table.end()) {
        const auto ownership =
            RunningRules::owner(found->second, table, RunningScanner::desktopNames());
        if (ownership.owner.kind == RunningRules::Owner::Kind::named) {
            return "It started again: stop it in " + ownership.owner.name + ".";
        }
    }
    return "It started again: stop it where it was started.";
}

}  // namespace corvale::RestartWatch
