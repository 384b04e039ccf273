#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/date.h"

namespace corvale {

// One incarnation of a process: a reused pid has another start time and so does not match.
struct ProcessMark {
    std::int32_t pid = 0;
    Date started = 0;  // as the process table reads it: exact to the kernel's clock tick
    // The start in clock ticks after boot, which a step of the wall clock does not move; 0 when
    // unknown.
    std::uint64_t ticks = 0;

    bool operator==(const ProcessMark&) const = default;
    // Whether a process with this pid can be read for the current user now and has exactly the
    // mark's start.
    bool isLive() const;
    // Whether a process that started at `time`, `startTicks` after boot, is this incarnation: by
    // the ticks when the mark has them, else by the time.
    bool startedAt(Date time, std::uint64_t startTicks) const {
        return ticks != 0 ? ticks == startTicks : time == started;
    }
};

// One thing left running.
struct RunningItem {
    enum class Kind { server, simulator, container };
    enum class Group { leftRunning = 0, check = 1 };  // leftRunning sorts first

    // What stopping the item acts on.
    struct Target {
        enum class Kind { processes, simulator, container };
        Kind kind = Kind::processes;
        // The server and the runners that exist to run it, from the topmost down to the server.
        std::vector<ProcessMark> marks;
        std::string id;  // the simulator's udid or the container's id
        // The server's other processes (its workers on its listening socket, what it started, and
        // servers of its own listening on other ports): signalled once the marks have ended, when
        // nothing is left to replace them.
        std::vector<ProcessMark> workers;

        // The ports it listens on: a stop holds only while nothing of its job listens there again.
        std::vector<int> ports;

        static Target processes(std::vector<ProcessMark> marks,
                                std::vector<ProcessMark> workers = {},
                                std::vector<int> ports = {}) {
            return {Kind::processes, std::move(marks), {}, std::move(workers), std::move(ports)};
        }
        static Target simulator(std::string udid) {
            return {Kind::simulator, {}, std::move(udid), {}, {}};
        }
        static Target container(std::string id) {
            return {Kind::container, {}, std::move(id), {}, {}};
        }
        bool operator==(const Target&) const = default;
    };

    std::string id;  // stable across looks
    Kind kind = Kind::server;
    std::string title;
    std::optional<std::string> maker;   // "Claude Code" or "Codex"
    std::optional<std::string> origin;  // a short reason, e.g. "started in tmux"
    std::optional<std::filesystem::path> folder;
    std::optional<Date> started;
    std::int64_t memory = 0;  // bytes
    Group group = Group::leftRunning;
    Target target;
    // Set when Stop could not end it without ending more (its process is a terminal's shell, runs
    // other programs too, ...): where to stop it instead, one sentence. Such an item is not ticked.
    std::optional<std::string> stopElsewhere;

    bool operator==(const RunningItem&) const = default;
};

std::string_view rawValue(RunningItem::Kind kind);  // "server", "simulator", "container"
std::optional<RunningItem::Kind> kindFromRaw(std::string_view raw);
std::string_view name(RunningItem::Group group);  // "leftRunning", "check"
std::optional<RunningItem::Group> groupFromRaw(int raw);

}  // namespace corvale

template <>
struct std::hash<corvale::ProcessMark> {
    std::size_t operator()(const corvale::ProcessMark& mark) const noexcept {
        return std::hash<std::int32_t>()(mark.pid) ^ (std::hash<double>()(mark.started) << 1);
    }
};
