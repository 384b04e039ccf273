/*
 * Checks whether a ProcessMark is still live, and converts RunningItem kinds and groups to and
 * from their raw string and integer forms.
 */
#include <unistd.h>

#include "corvale/running.h"
#include "running/proc_fs.h"

namespace corvale {

bool ProcessMark::isLive() const {
    // Its start time alone: the rest of a row (sockets, arguments, its session) says nothing here.
    const auto basics = procfs::basics(procfs::ProcDir(pid));
    // The mark is live only if the pid's row exists, passes isLiveOf for the current user and
    // still has the mark's start time; a reused pid therefore reads as ended.
    return basics && basics->isLiveOf(::getuid()) && startedAt(basics->started, basics->startTicks);
}

std::string_view rawValue(RunningItem::Kind kind) {
    switch (kind) {
        case RunningItem::Kind::server: return "server";
        case RunningItem::Kind::simulator: return "simulator";
        case RunningItem::Kind::container: return "container";
    }
    // Reached only for a value outside the three named kinds.
    return "";
}

std::optional<RunningItem::Kind> kindFromRaw(std::string_view raw) {
    // Looks the raw string up by comparing it with each kind's rawValue, so the two functions
    // cannot disagree.
    for (const auto kind : {RunningItem::Kind::server, RunningItem::Kind::simulator, RunningItem::Kind::container}) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::string_view name(RunningItem::Group group) {
    return group == RunningItem::Group::leftRunning ? "leftRunning" : "check";
}

std::optional<RunningItem::Group> groupFromRaw(int raw) {
    // Only 0 and 1 are accepted; any other raw value gives none.
    if (raw == 0) return RunningItem::Group::leftRunning;
    if (raw == 1) return RunningItem::Group::check;
    return std::nullopt;
}

}  // namespace corvale
