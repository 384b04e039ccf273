#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/process_table.h"
#include "corvale/running.h"

// Turns the facts of one look (the process table, listening ports, booted simulators, running
// containers) into items. Pure: reads nothing but its arguments and the home folder's path.
namespace corvale::RunningRules {

// What stands above a process.
struct Owner {
    enum class Kind { liveAgent, named, orphan };
    Kind kind = Kind::orphan;
    std::string name;  // named: the application or session keeper

    bool operator==(const Owner&) const = default;
};

struct Ownership {
    Owner owner;
    Proc top;  // the process itself, or the highest ancestor passed over
};

// Walks up the parents: a running coding agent, an application or a session keeper owns the
// process; pid 1, a parent outside the table or a system process (such as the user's
// `systemd --user`, which adopts orphans) ends the walk as an orphan. The deciding parent is never
// top.
Ownership owner(const Proc& proc, const ProcTable& table);

std::optional<RunningItem> server(std::int32_t pid, const std::vector<int>& ports, const ProcTable& table);
RunningItem simulator(const std::string& name, const std::string& udid, const ProcTable& table);
std::optional<RunningItem> container(const std::string& id, const std::string& name,
                                     const std::map<std::string, std::string>& labels,
                                     std::optional<Date> started, std::int64_t memory, const ProcTable& table);
// Stable: leftRunning first, then larger memory first.
std::vector<RunningItem> sorted(std::vector<RunningItem> items);

// "Claude Code" or "Codex" when the process is that coding agent.
std::optional<std::string> agent(const Proc& proc);
// Whether the executable lies in a system folder.
bool isSystem(std::string_view path);
bool isDevRuntime(std::string_view name);
// The application an executable belongs to: a Flatpak (/app/), a snap (/snap/NAME/), a mounted
// AppImage (/tmp/.mount_NAME), an /opt/NAME/ install, or a known terminal, editor, IDE or
// desktop shell by executable name.
std::optional<std::string> appName(std::string_view path);
// Whether stopping the executable would end the user's session: their systemd, the bus, the
// display server or compositor, the session manager, sshd.
bool isSessionCritical(std::string_view path);
bool runsProject(const Proc& proc);
std::optional<std::string> maker(const Proc& proc);
std::string label(const Proc& proc);
// Resident bytes of the process and all its descendants.
std::int64_t memory(const Proc& proc, const ProcTable& table);
bool isTestRun(const std::string& name, const std::map<std::string, std::string>& labels);

// The last path component, trailing slashes ignored ("/" for "/", "" for "").
std::string_view lastComponent(std::string_view path);

}  // namespace corvale::RunningRules
