// A listening process is a dev server Stop may end only with evidence that it serves the user's
// work and that nothing else needs it; a stop takes its whole job and nothing outside it.
#include <gtest/gtest.h>

#include "corvale/paths.h"
#include "corvale/running_rules.h"
#include "proc_rows.h"
#include "running/proc_fs.h"

using namespace corvale;
using namespace corvale::RunningRules;
using namespace testkit::rows;
using Group = RunningItem::Group;

namespace {


// A process in the session of the login shell (5), in the process group `pgid`.
Proc inJob(Proc proc, std::int32_t pgid) {
    proc.sid = 5;
    proc.pgid = pgid;
    return proc;
}

Proc readingKeys(Proc proc) {
    proc.readsTerminal = true;
    proc.readsKeys = true;
    return proc;
}

// What a look makes of one listening process or more, in the test's own words.
struct Expected {
    std::int32_t pid;  // the listening process that names the item
    std::string title;
    Group group;
    std::optional<std::string> elsewhere;  // none: it has a tick
    std::vector<std::int32_t> marks = {};  // checked when not empty
    std::vector<std::int32_t> workers = {};
};

struct Case {
    const char* what;
    std::vector<Proc> rows;  // beside systemd --user
    std::vector<Listening> listening;
    std::vector<Expected> items;  // in order; none listed when empty
    AppNames names = {};
};

void check(const Case& c) {
    auto table = tableOf({systemdUser()});
    for (const auto& proc : c.rows) table[proc.pid] = proc;
    const auto items = servers(c.listening, table, c.names);
    ASSERT_EQ(items.size(), c.items.size()) << c.what;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto& want = c.items[i];
        EXPECT_EQ(item.title, want.title) << c.what;
        EXPECT_EQ(item.group, want.group) << c.what << ": " << want.title;
        EXPECT_EQ(item.stopElsewhere, want.elsewhere) << c.what << ": " << want.title;
        if (!want.marks.empty()) {
            EXPECT_EQ(pidsOf(item), want.marks) << c.what << ": " << want.title;
            EXPECT_EQ(workersOf(item), want.workers) << c.what << ": " << want.title;
        }
    }
}

std::string port(int number) {
    return " \u00b7 port " + std::to_string(number);
}

}  // namespace

// Prompts under other names: an interpreter or runtime reading the keys of its terminal is where
// the user works, whatever it calls itself; a server it serves itself says where to stop it.
TEST(RunningEvidence, APromptWhateverItCallsItselfIsNeverStopped) {
    const auto irb = readingKeys(
        inJob(row(6, 5, "/usr/bin/ruby3.1", {"irb", "", ""}, term, "/home/u/p", 20), 6));
    // irb --noreadline reads its terminal line by line; it still has the terminal.
    auto lines =
        inJob(onPty(row(6, 5, "/usr/bin/ruby3.1", {"irb", "", ""}, term, "/home/u/p", 20), 1), 6);
    lines.readsTerminal = true;
    const auto iex = readingKeys(
        inJob(row(6, 5, "/usr/lib/erlang/erts-13.1.5/bin/beam.smp",
                  {"/usr/lib/erlang/erts-13.1.5/bin/beam.smp", "--", "-root", "/usr/lib/erlang",
                   "-progname", "erl", "--", "-home", "/home/u", "--", "-noshell", "-user",
                   "Elixir.IEx.CLI", "-extra", "--no-halt", "+iex"},
                  term, "/home/u/p", 20),
              6));
    const auto tsNode =
        readingKeys(inJob(row(6, 5, node, {"node", "/home/u/p/node_modules/ts-node/dist/bin.js"},
                              term, "/home/u/p", 20),
                          6));
    // A server in the foreground reads its terminal too, line by line: no prompt.
    auto foreground = inJob(row(6, 5, node, {"node", "server.js"}, term, "/home/u/p", 20), 6);
    foreground.readsTerminal = true;
    const Case cases[] = {
        {"irb, titled by itself",
         {xterm, loginShell, irb},
         {{6, 41093, 1}},
         {{6, "irb" + port(41093), Group::check, "Stop it in irb."}}},
        {"irb reading lines",
         {xterm, loginShell, lines},
         {{6, 41094, 1}},
         {{6, "irb" + port(41094), Group::check, "Stop it in irb."}}},
        {"iex",
         {xterm, loginShell, iex},
         {{6, 41095, 1}},
         {{6, "iex" + port(41095), Group::check, "Stop it in iex."}}},
        {"the ts-node REPL",
         {xterm, loginShell, tsNode},
         {{6, 41096, 1}},
         {{6, "ts-node" + port(41096), Group::check, "Stop it in ts-node."}}},
        {"a server in the foreground",
         {xterm, loginShell, foreground},
         {{6, 41097, 1}},
         {{6, "server.js" + port(41097), Group::check, std::nullopt, {6}}}},
    };
    for (const auto& c : cases) check(c);
    EXPECT_TRUE(isPrompt(irb));
    EXPECT_FALSE(isPrompt(foreground));
}

// Installed tools run for the desktop are no dev servers; a server that the program which started
// it keeps a channel to is that program's helper.
TEST(RunningEvidence, InstalledToolsAndHelpersAreNoDevServersToStop) {
    const auto home = homeFolder().string();
    const auto tool = [&](std::string script, std::vector<std::string> args, std::string cwd) {
        args.insert(args.begin(), {"/usr/bin/python3", script});
        auto proc =
            inJob(row(6, 5, "/usr/bin/python3.11", std::move(args), term, std::move(cwd), 30), 6);
        proc.script = std::move(script);
        return proc;
    };
    const auto vim = inJob(row(6, 5, "/usr/bin/vim.basic",
                               {"vim", "-c", "call job_start(['pylsp'])"}, term, "/home/u/p", 20),
                           6);
    auto pylsp = inJob(row(7, 6, "/usr/bin/python3.11",
                           {"/usr/bin/python3", "/usr/bin/pylsp", "--tcp", "--port", "2087"}, term,
                           "/home/u/p", 40),
                       6);
    pylsp.script = "/usr/bin/pylsp";
    const std::uint64_t pipe = procfs::pipeTag | 4711;
    auto keeping = vim;
    keeping.kept = {12, pipe};
    auto connected = pylsp;
    connected.ends = {pipe, 13};
    auto sharing = vim;
    sharing.ends = {12};
    const AppNames names{{"/usr/bin/vim.basic", "Vim"}};
    const Case cases[] = {
        {"websockify from the home folder",
         {xterm, loginShell,
          tool("/usr/bin/websockify", {"--web", "/usr/share/novnc", "6080", "localhost:5984"},
               home)},
         {{6, 6080, 1}},
         {}},
        {"sshuttle from the home folder",
         {xterm, loginShell, tool("/usr/bin/sshuttle", {"-r", "host", "0/0"}, home)},
         {{6, 12300, 1}},
         {}},
        {"radicale from the home folder",
         {xterm, loginShell, tool("/usr/bin/radicale", {"--server-hosts", "127.0.0.1:5232"}, home)},
         {{6, 5232, 1}},
         {}},
        {"flask installed by the system, run in a project",
         {xterm, loginShell, tool("/usr/bin/flask", {"run"}, "/home/u/p")},
         {{6, 5000, 1}},
         {{6, "flask run" + port(5000), Group::check, std::nullopt}}},
        {"gunicorn, a development runtime wherever it lies",
         {xterm, loginShell, tool("/usr/bin/gunicorn", {"wsgi:app"}, home)},
         {{6, 8000, 1}},
         {{6, "gunicorn wsgi:app" + port(8000), Group::check, std::nullopt}}},
        {"Vim's language server on the channel Vim keeps",
         {xterm, loginShell, keeping, connected},
         {{7, 2087, 1}},
         {{7, "pylsp" + port(2087), Group::check, "Stop it in Vim."}},
         names},
        {"a server Vim started without a channel",
         {xterm, loginShell, vim, pylsp},
         {{7, 2087, 1}},
         {{7, "pylsp" + port(2087), Group::check, std::nullopt, {7}}},
         names},
        {"Vim's own output, which its child shares, is no channel Vim keeps",
         {xterm, loginShell, sharing,
          [&] {
              auto inherited = pylsp;
              inherited.ends = {12};
              return inherited;
          }()},
         {{7, 2087, 1}},
         {{7, "pylsp" + port(2087), Group::check, std::nullopt, {7}}},
         names},
    };
    for (const auto& c : cases) check(c);
}

// A daemon forks twice, so its session's leader is always gone: no evidence that what started it
// is. A job whose terminal's shell has ended is.
TEST(RunningEvidence, LeftRunningOnlyWhenTheTerminalItCameFromIsGone) {
    const auto gunicorn = [](std::int32_t pid, std::int32_t ppid) {
        auto proc = python(pid, ppid,
                           {"/usr/bin/python3", "/usr/bin/gunicorn", "-D", "-w", "2", "wsgi:app"},
                           "/usr/bin/gunicorn");
        proc.sid = proc.pgid = 50;  // the session the first fork made, whose leader is gone
        return proc;
    };
    auto nohuped = python(10, 900, {"python3", "-m", "http.server", "41041"});
    nohuped.sid = 50;
    nohuped.pgid = 10;  // its job, in the session of a shell that has ended
    const Case cases[] = {
        {"gunicorn -D and its workers",
         {gunicorn(10, 900), gunicorn(11, 10), gunicorn(12, 10)},
         {{10, 41042, 1}, {11, 41042, 1}, {12, 41042, 1}},
         {{10, "gunicorn" + port(41042), Group::check, std::nullopt, {10}, {11, 12}}}},
        {"nohup'd at a prompt, the terminal closed",
         {nohuped},
         {{10, 41041, 1}},
         {{10, "http.server" + port(41041), Group::leftRunning, std::nullopt, {10}}}},
    };
    for (const auto& c : cases) check(c);
}

// A notebook server holding kernels, an application's own copy, a traced program and a process in
// a container: listed (or not) with no tick.
TEST(RunningEvidence, WhatHoldsWorkOrBelongsElsewhereHasNoTick) {
    const auto notebook = inJob(python(6, 5, {"python3", "-m", "notebook", "--port", "8889"}), 6);
    const auto kernel = inJob(
        python(7, 6,
               {"/usr/bin/python3", "-m", "ipykernel_launcher", "-f", "/run/u/kernel-1.json"}),
        6);
    const auto downloads = homeFolder().string() + "/Downloads/syncthing-linux-amd64-v1.19.2";
    const auto monitor = row(20, 900, downloads + "/syncthing", {downloads + "/syncthing", "serve"},
                             term, downloads);
    const auto serving = row(21, 20, downloads + "/syncthing",
                             {downloads + "/syncthing", "serve", "--no-restart"}, term, downloads);
    auto gdbserver = inJob(row(6, 5, "/usr/bin/gdbserver", {"gdbserver", "127.0.0.1:1235", "./srv"},
                               term, "/home/u/p"),
                           6);
    gdbserver.debugger = true;
    auto traced = inJob(row(7, 6, "/home/u/p/srv", {"./srv"}, term, "/home/u/p"), 6);
    traced.tracer = 6;
    auto contained = python(10, 900, {"python3", "-m", "http.server", "8096"});
    contained.contained = true;
    const Case cases[] = {
        {"a notebook server with a live kernel",
         {xterm, loginShell, notebook, kernel},
         {{6, 8889, 1}, {7, 40001, 2}},
         {{6, "notebook" + port(8889), Group::check, "Stop can't end it safely: stop it in XTerm."},
          {7, "ipykernel_launcher" + port(40001), Group::check, "Stop it in notebook."}}},
        {"syncthing unpacked and started by its menu entry",
         {monitor, serving},
         {{21, 8384, 1}, {21, 22000, 2}},
         {},
         AppNames{{"syncthing", "Start Syncthing"}, {"/usr/bin/syncthing", "Start Syncthing"}}},
        {"gdbserver and the program it debugs",
         {xterm, loginShell, gdbserver, traced},
         {{6, 1235, 1}, {7, 7777, 2}},
         {{7, "srv" + port(7777), Group::check, "Stop it in the debugger."}}},
        {"a server inside a container", {contained}, {{10, 8096, 1}}, {}},
    };
    for (const auto& c : cases) check(c);
}

// A stop ends the job a server runs in as Ctrl-C would: its runners up to the job's leader and
// everything else in the job; a runner of several lines is where to stop them.
TEST(RunningEvidence, AStopTakesTheWholeJobAndARunnerOfSeveralLinesSaysWhereToStop) {
    const auto sh = [](std::int32_t pid, std::int32_t ppid, std::string command) {
        return row(pid, ppid, "/usr/bin/dash", {"sh", "-c", std::move(command)}, term, "/home/u/p");
    };
    const auto nodeIn = [](std::int32_t pid, std::int32_t ppid, std::vector<std::string> args,
                           Env env = term) {
        return row(pid, ppid, node, std::move(args), std::move(env), "/home/u/p", 10);
    };
    // `make dev` with the recipe `tsc --watch & node --watch dist/server.js`.
    const std::vector<Proc> makeDev{
        xterm,
        loginShell,
        inJob(row(6, 5, "/usr/bin/make", {"make", "dev"}, term, "/home/u/p"), 6),
        inJob(sh(7, 6, "tsc --watch & node --watch dist/server.js"), 6),
        inJob(nodeIn(8, 7, {"node", "/home/u/p/node_modules/.bin/tsc", "--watch"}), 6),
        inJob(nodeIn(9, 7, {"node", "--watch", "dist/server.js"}), 6),
        inJob(nodeIn(10, 9, {"node", "dist/server.js"},
                     {{"NODE_CHANNEL_FD", "3"}, {"TERM", "xterm"}}),
              6),
    };
    // `npm run watch` running `watchmedo auto-restart -- python3 -m http.server 41060`.
    const std::vector<Proc> watchmedo{
        xterm,
        loginShell,
        inJob(nodeIn(6, 5, {"npm run watch", "", ""}), 6),
        inJob(sh(7, 6, "watchmedo auto-restart -- python3 -m http.server 41060"), 6),
        inJob(python(8, 7,
                     {"/usr/bin/python3", "/usr/bin/watchmedo", "auto-restart", "--", "python3",
                      "-m", "http.server", "41060"},
                     "/usr/bin/watchmedo"),
              6),
        inJob(python(10, 8, {"python3", "-m", "http.server", "41060"}), 6),
    };
    // `nohup npm run dev & disown` with "dev": "concurrently 'vite' 'node api.js'", then the
    // terminal closed: the job's shell has ended.
    const auto closed = [](Proc proc) {
        proc.sid = 5;
        proc.pgid = 6;
        return proc;
    };
    const std::vector<Proc> concurrently{
        closed(nodeIn(6, 900, {"npm run dev", "", ""})),
        closed(sh(7, 6, "concurrently 'vite' 'node api.js'")),
        closed(nodeIn(8, 7,
                      {"node", "/home/u/p/node_modules/.bin/concurrently", "vite", "node api.js"})),
        closed(sh(9, 8, "vite")),
        closed(nodeIn(10, 9, {"node", "/home/u/p/node_modules/.bin/vite"})),
        closed(sh(11, 8, "node api.js")),
        closed(nodeIn(12, 11, {"node", "api.js"})),
    };
    // `nf start` in a terminal, with a Procfile of two lines.
    const std::vector<Proc> foreman{
        xterm,
        loginShell,
        inJob(nodeIn(6, 5, {"node", "/home/u/p/node_modules/.bin/nf", "start"}), 6),
        inJob(sh(7, 6, "node web.js"), 6),
        inJob(nodeIn(10, 7, {"node", "web.js"}), 6),
        inJob(sh(8, 6, "node worker.js"), 6),
        inJob(nodeIn(11, 8, {"node", "worker.js"}), 6),
    };
    const Case cases[] = {
        {"a sibling in the job goes too",
         makeDev,
         {{10, 3000, 1}},
         {{10, "server.js" + port(3000), Group::check, std::nullopt, {6, 7, 9, 10}, {8}}}},
        {"a restarting parent in a runner's job is a runner of it",
         watchmedo,
         {{10, 41060, 1}},
         {{10, "http.server" + port(41060), Group::check, std::nullopt, {6, 7, 8, 10}}}},
        {"two lines of one runner, its terminal closed",
         concurrently,
         {{10, 5173, 1}, {12, 3000, 2}},
         {{10, "vite" + port(5173), Group::leftRunning, "Stop it in concurrently."},
          {12, "api.js" + port(3000), Group::leftRunning, "Stop it in concurrently."}}},
        {"a Procfile runner",
         foreman,
         {{10, 5000, 1}, {11, 5100, 2}},
         {{10, "web.js" + port(5000), Group::check, "Stop it in nf."},
          {11, "worker.js" + port(5100), Group::check, "Stop it in nf."}}},
    };
    for (const auto& c : cases) check(c);
}
