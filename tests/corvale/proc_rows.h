#pragma once

// Rows of a made-up process table, for the running rules' tests: each a process as the table
// would read it, with the facts a rule looks at set by small helpers.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvale/process_table.h"
#include "corvale/running.h"

namespace testkit::rows {

using corvale::Proc;
using corvale::ProcTable;
using Env = std::map<std::string, std::string>;

// Started at 1,700,000,000.75 + pid: a start time the whole seconds of an item's id cut.
inline Proc row(std::int32_t pid, std::int32_t ppid, std::string path, std::vector<std::string> args = {},
                Env env = {}, std::optional<std::string> cwd = std::nullopt, std::int64_t rss = 0) {
    Proc p;
    p.pid = pid;
    p.ppid = ppid;
    p.path = std::move(path);
    p.args = args.empty() ? std::vector<std::string>{p.path} : std::move(args);
    p.env = std::move(env);
    p.cwd = std::move(cwd);
    p.started = 1'700'000'000.75 + pid;
    p.rss = rss;
    return p;
}

inline ProcTable tableOf(std::initializer_list<Proc> rows) {
    ProcTable t;
    for (const auto& r : rows) t[r.pid] = r;
    return t;
}

inline const Env term{{"TERM", "xterm-256color"}};
inline const std::string node = "/usr/bin/node";
inline Proc devServer(std::int32_t pid, std::int32_t ppid, Env env = term) {
    return row(pid, ppid, node, {"node", "/p/app/node_modules/.bin/vite"}, std::move(env), "/p/app", 100);
}
inline Proc systemdUser() { return row(900, 1, "/usr/lib/systemd/systemd", {"/lib/systemd/systemd", "--user"}); }
inline Proc bash(std::int32_t pid, std::int32_t ppid, Env env = {}) {
    return row(pid, ppid, "/usr/bin/bash", {"bash"}, std::move(env), "/home/u", 10);
}
// A process that holds a pseudo-terminal master: a terminal, a multiplexer, a remote session;
// `masters` are the N of the /dev/pts/N it holds (-1: the kernel does not say).
inline Proc withPty(Proc proc, std::vector<std::int32_t> masters = {-1}) {
    proc.ptyMasters = std::move(masters);
    return proc;
}
// A process that leads its session and its process group: a terminal's shell, a session script.
inline Proc leading(Proc proc) {
    proc.sid = proc.pid;
    proc.pgid = proc.pid;
    return proc;
}
inline Proc inGroup(Proc proc, std::int32_t pgid) {
    proc.pgid = pgid;
    return proc;
}
inline Proc onPty(Proc proc, std::int32_t pty) {
    proc.pty = pty;
    return proc;
}
// A shell or prompt the user types into: its input is a terminal.
inline Proc typedInto(Proc proc) {
    proc.readsTerminal = true;
    return proc;
}
// A client of the user's display: an application with windows.
inline Proc withWindows(Proc proc) {
    proc.displayClient = true;
    return proc;
}
// XTerm (pid 2) and its login shell (pid 5) at its prompt: jobs go to process groups of their own.
inline const Proc xterm = withPty(row(2, 900, "/usr/bin/xterm"));
inline const Proc loginShell = leading(typedInto(bash(5, 2)));

inline Proc python(std::int32_t pid, std::int32_t ppid, std::vector<std::string> args, std::string script = "") {
    auto proc = row(pid, ppid, "/usr/bin/python3.11", std::move(args), term, "/home/u/p", 10);
    proc.script = std::move(script);
    return proc;
}

// The pids a stop of the item signals first: the server and the runners that go with it.
inline std::vector<std::int32_t> pidsOf(const corvale::RunningItem& item) {
    std::vector<std::int32_t> pids;
    for (const auto& m : item.target.marks) pids.push_back(m.pid);
    return pids;
}

// The pids it signals once those have ended.
inline std::vector<std::int32_t> workersOf(const corvale::RunningItem& item) {
    std::vector<std::int32_t> pids;
    for (const auto& m : item.target.workers) pids.push_back(m.pid);
    return pids;
}

}  // namespace testkit::rows
