/*
 * Builds a map of the current user's live processes from /proc, one Proc row per numeric
 * directory. current() reads socket facts once and shares them with every row. It then adds rows
 * through readWith, which drops pids whose basics are missing or not live for the uid. Two further
 * passes mark each traced process's tracer as a debugger and set sessionLeaderRuns. procfs::row
 * fills a row from statm, the cwd link, command line, environment and held descriptors, keeping
 * only variables that keeps() accepts.
 */
#include "corvale/split.h"
#include "corvale/process_table.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>

#include "corvale/running_rules.h"
#include "corvale/utf8.h"
#include "running/proc_fs.h"
#include "running/words.h"

namespace corvale::ProcessTable {
namespace {

// Entries that nameAndValue cannot split are dropped; a repeated name keeps the last value seen.
void keepVariable(std::map<std::string, std::string>& env, std::string_view entry) {
    const auto variable = words::nameAndValue(entry);
    if (variable && keeps(variable->first)) env[decodeUtf8Lossy(variable->first)] = decodeUtf8Lossy(variable->second);
}

std::optional<std::int32_t> pidFromName(const char* name) {
    std::int32_t pid = 0;
    const char* end = name + std::strlen(name);
    const auto [last, error] = std::from_chars(name, end, pid);
    // from_chars must consume the whole name, so "self" (parse error) and "12a" (stops early) are
    // skipped, as are "0" and negatives.
    if (error != std::errc() || last != end || pid <= 0) return std::nullopt;
    return pid;
}

// The real path of the script an interpreter runs; "" when it runs none or it cannot be found.
std::string scriptOf(const Proc& proc) {
    // Only when programAt returns 1 is args[1] treated as the script; canonical resolves symlinks
    // and fails on a missing file, giving "".
    if (proc.path.empty() || proc.args.size() < 2 || RunningRules::programAt({proc.path, proc.args[1]}) != 1) return "";
    std::filesystem::path script = proc.args[1];
    if (script.is_relative()) {
        if (!proc.cwd) return "";
        script = *proc.cwd / script;
    }
    std::error_code error;
    auto real = std::filesystem::canonical(script, error);
    return error ? "" : real.string();
}

Arguments argumentsIn(const procfs::ProcDir& dir) {
    Arguments result;
    result.first = procfs::commandLine(dir);
    // The environment block is capped at argumentLimit and split on NUL into NAME=value entries.
    if (const auto environment = dir.read("environ", procfs::argumentLimit)) {
        for (const auto entry : splitFields(*environment, '\0')) keepVariable(result.second, entry);
    }
    return result;
}

std::optional<Proc> readWith(std::int32_t pid, uid_t uid, const procfs::SocketFacts& sockets) {
    const procfs::ProcDir dir(pid);
    const auto basics = procfs::basics(dir);
    if (!basics || !basics->isLiveOf(uid)) return std::nullopt;
    return procfs::row(dir, pid, *basics, sockets);
}

}  // namespace

bool keeps(std::string_view name) {
    constexpr std::array<std::string_view, 6> kept{"SHLVL",           "TERM",     "CLAUDECODE", "NODE_CHANNEL_FD",
                                                   "WERKZEUG_RUN_MAIN", "RUN_MAIN"};
    return std::find(kept.begin(), kept.end(), name) != kept.end() || name.starts_with("CODEX_");
}

Arguments parseArguments(std::string_view block) {
    Arguments result;
    // Layout read here: a 4-byte argc in host order, the executable path, NUL padding, then argc
    // argument strings followed by environment strings. A negative argc counts as zero, so every
    // string is treated as environment. Example: argc 2 with "node", "app.js", "HOME=/h" gives
    // args {node, app.js} and offers HOME to keepVariable.
    if (block.size() < 5) return result;
    std::int32_t argc = 0;
    std::memcpy(&argc, block.data(), sizeof argc);
    const auto count = static_cast<std::size_t>(std::max(argc, 0));

    std::string_view rest = block.substr(4);
    const auto pathEnd = rest.find('\0');
    const auto first = pathEnd == std::string_view::npos ? rest.size() : rest.find_first_not_of('\0', pathEnd);
    // Skips the path and all NULs after it; with no NUL at all, rest becomes empty.
    rest = first == std::string_view::npos ? std::string_view() : rest.substr(first);

    std::size_t index = 0;
    for (const auto string : splitFields(rest, '\0')) {
        // The first empty field ends parsing, so trailing NUL padding is never read as an entry.
        if (string.empty()) break;
        if (index++ < count) {
            result.first.push_back(decodeUtf8Lossy(string));
        } else {
            keepVariable(result.second, string);
        }
    }
    return result;
}

Arguments arguments(std::int32_t pid) { return argumentsIn(procfs::ProcDir(pid)); }

std::optional<Proc> read(std::int32_t pid, uid_t uid) {
    auto proc = readWith(pid, uid, procfs::socketFacts());
    // A row leads its own session or, failing that, procfs is asked whether the sid's leader
    // exists.
    if (proc) proc->sessionLeaderRuns = proc->leadsSession() || procfs::leadsSession(proc->sid);
    return proc;
}

ProcTable current() {
    ProcTable table;
    const uid_t uid = ::getuid();
    procfs::refreshBootTime();
    const auto sockets = procfs::socketFacts();
    // closedir runs on every exit path through the unique_ptr deleter.
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return table;
    while (const dirent* entry = ::readdir(proc.get())) {
        const auto pid = pidFromName(entry->d_name);
        if (!pid) continue;
        if (auto row = readWith(*pid, uid, sockets)) table[*pid] = std::move(*row);
    }
    for (const auto& [pid, row] : table) {
        // Only tracers present in the table are marked; a tracer of 0 or one belonging to another
        // user is ignored.
        if (const auto tracer = table.find(row.tracer); row.tracer > 0 && tracer != table.end()) {
            tracer->second.debugger = true;
        }
    }
    // Most leaders are in the table; another user's is looked up once.
    std::map<std::int32_t, bool> outside;
    for (auto& [pid, row] : table) {
        const auto leader = table.find(row.sid);
        if (leader != table.end()) {
            row.sessionLeaderRuns = leader->second.leadsSession();
            continue;
        }
        // The first row with a given outside sid does the procfs lookup; later rows reuse the
        // cached answer.
        const auto [known, isNew] = outside.emplace(row.sid, false);
        if (isNew) known->second = procfs::leadsSession(row.sid);
        row.sessionLeaderRuns = known->second;
    }
    return table;
}

}  // namespace corvale::ProcessTable

namespace corvale::procfs {

Proc row(const ProcDir& dir, std::int32_t pid, const Basics& basics, const SocketFacts& sockets) {
    Proc proc;
    proc.pid = pid;
    proc.ppid = basics.ppid;
    proc.pgid = basics.pgid;
    proc.sid = basics.sid;
    proc.pty = ptyIndex(basics.tty);
    proc.started = basics.started;
    proc.startTicks = basics.startTicks;
    proc.tracer = basics.tracer;
    proc.path = executable(dir);
    if (const auto statm = dir.read("statm")) {
        const auto blank = statm->find(' ');
        std::int64_t pages = 0;
        if (blank != std::string::npos) {
            const char* begin = statm->data() + blank + 1;
            std::from_chars(begin, statm->data() + statm->size(), pages);
        }
        // statm's second field is resident pages: "1000 250 …" with 4096-byte pages gives 1024000.
        // Without a blank, rss is 0.
        proc.rss = pages * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    }
    if (auto cwd = dir.link("cwd"); cwd && !cwd->empty()) proc.cwd = decodeUtf8Lossy(*cwd);
    std::tie(proc.args, proc.env) = ProcessTable::argumentsIn(dir);
    // scriptOf reads path, args and cwd, so it must run after they are filled.
    proc.script = ProcessTable::scriptOf(proc);
    const auto held = descriptors(dir);
    proc.ptyMasters = ptyMasters(dir, held);
    proc.readsTerminal = held.inputIsTerminal;
    proc.readsKeys = readsKeys(dir, basics, held);
    proc.displayClient =
        std::any_of(held.sockets.begin(), held.sockets.end(),
                    [&](std::uint64_t inode) { return sockets.display.contains(inode); });
    proc.contained = isContained(dir, basics);
    for (const auto end : held.standard) {
        // Pipe ends are stored as they are; a socket end is replaced by its peer, and a socket
        // with no known peer is left out.
        if ((end & pipeTag) != 0) {
            proc.ends.push_back(end);
        } else if (const auto peer = sockets.peers.find(end); peer != sockets.peers.end()) {
            proc.ends.push_back(peer->second);
        }
    }
    proc.kept = held.other;
    proc.sockets = held.sockets;
    return proc;
}

}  // namespace corvale::procfs
