#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>

#include "corvale/date.h"
#include "corvale/running.h"
#include "corvale/running_rules.h"

// The one look at what development work left running: the process table with the user's listening
// TCP ports, the booted simulators and the running containers, gathered at once and judged by the
// running rules.
namespace corvale::RunningScanner {

struct Listener {
    std::int32_t pid = 0;
    int port = 0;
    bool operator==(const Listener&) const = default;
};

struct Simulator {
    std::string name;
    std::string udid;
    bool operator==(const Simulator&) const = default;
};

// One running container.
struct Box {
    std::string id;    // the full id
    std::string name;  // as docker prints it
    std::map<std::string, std::string> labels;
    std::optional<Date> started;
    std::int64_t memory = 0;  // bytes; 0 when docker has no figure
    bool operator==(const Box&) const = default;
};

// Never fails: a missing tool, failed command or unreadable output only leaves its part empty.
// Blocks; the four lookups run on threads of their own and honour the caller's stop token.
std::vector<RunningItem> scan();

// The listening TCP sockets that the table's processes hold, from the kernel's socket tables
// (/proc/net/tcp and tcp6) and each process's descriptors, in the table's order: none is missed,
// whatever the process calls itself.
std::vector<RunningRules::Listening> listening(const ProcTable& table);
// The ports each of the user's processes listens on.
std::vector<Listener> listeners();

std::vector<Simulator> bootedSimulators();
std::vector<Simulator> parseSimulators(std::string_view json);

std::vector<Box> containers();
std::vector<Box> parseContainers(std::string_view text, std::string_view stats);

// Application names from the desktop entries under each data folder's "applications": the
// program an entry's Exec or TryExec starts, by base name (`RunningRules::programOf`) and by real
// path (a bare name found on `searchPath`), to its Name. A runner (python3, sh, env alone) is no
// program of an entry's own. Folders are given first to last in precedence; an entry hides an
// entry of the same id further on, a hidden one included. Where two entries start one program,
// the first by id wins.
RunningRules::AppNames desktopNames(const std::vector<std::filesystem::path>& dataFolders,
                                    const std::vector<std::string>& searchPath = {});
// The same over $XDG_DATA_HOME and $XDG_DATA_DIRS (by default /usr/local/share and /usr/share),
// on the command runner's search path.
RunningRules::AppNames desktopNames();
// The words of an Exec value, unquoted.
std::vector<std::string> execWords(std::string_view exec);

// A docker memory figure ("1.5GiB", "512B", "12kB") in bytes; 0 when unreadable or out of range.
std::int64_t bytes(std::string_view text);

// Whether an id read from a tool's output may be handed to a tool as an argument: not empty and
// not starting with "-", so it can never pass for an option.
bool isSafeId(std::string_view id);

}  // namespace corvale::RunningScanner
