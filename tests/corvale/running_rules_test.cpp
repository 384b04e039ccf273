/*
 * Checks the rules that turn a table of process rows into listed running items. owner() walks a
 * server's parents to the place it was started, and server() and servers() decide whether a
 * listener is shown, which group it lands in and which processes a stop targets. The naming,
 * classifying and sorting helpers they rely on are checked too. Most tests build a ProcTable from
 * the row helpers, write case rows over it by pid, call one rule and compare fields of the result.
 * Simulators and containers are built from their own inputs and checked the same way.
 */
#include "corvale/running_rules.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvale/paths.h"
#include "proc_rows.h"

using namespace corvale;
using namespace corvale::RunningRules;
using namespace testkit::rows;
using Group = RunningItem::Group;

namespace {

// The server (pid 10) and the processes above it up to `top`, from top down.
std::vector<std::int32_t> chainOf(const ProcTable& table, std::int32_t top) {
    // Starts from the server and puts each parent, found through its row's ppid, in front, so the
    // result reads top down: with top 4 above shell 6 it yields {4, 6, 10}. The loop only ends on
    // reaching top, so top must lie on pid 10's parent chain.
    std::vector<std::int32_t> pids{10};
    while (pids.front() != top) pids.insert(pids.begin(), table.at(pids.front()).ppid);
    return pids;
}

}  // namespace

// Each case sets pid 10's parents and expects two things: the kind of owner (orphan, live agent or
// named place) and top, the highest process a stop of the server still takes. Top stays at 10 when
// nothing passed over lies between the server and its owner, and rises to shell 6 otherwise.
TEST(RunningRulesOwner, WalksUpToWhatOwnsTheProcess) {
    struct Case {
        const char* what;
        ProcTable table;
        Owner owner;
        std::int32_t top;
    };
    // In the last case 6 and 10 are each other's parent, so the parents never run out; the walk
    // must still end, reporting an orphan with top 6.
    const Case cases[] = {
        {"parent outside the table", tableOf({devServer(10, 999)}), {Owner::Kind::orphan, ""}, 10},
        {"parent is pid 1", tableOf({row(1, 0, "/sbin/init"), devServer(10, 1)}), {Owner::Kind::orphan, ""}, 10},
        {"a live agent above the shell",
         tableOf({row(5, 999, "/usr/bin/node", {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}),
                  bash(6, 5), devServer(10, 6)}),
         {Owner::Kind::liveAgent, ""}, 6},
        {"a shell in tmux", tableOf({row(5, 999, "/usr/bin/tmux"), bash(6, 5), devServer(10, 6)}),
         {Owner::Kind::named, "tmux"}, 6},
        {"a shell in GNOME Terminal",
         tableOf({row(4, 900, "/usr/libexec/gnome-terminal-server"), systemdUser(), bash(6, 4), devServer(10, 6)}),
         {Owner::Kind::named, "GNOME Terminal"}, 6},
        {"a shell over ssh (a keeper in a system folder)",
         tableOf({row(5, 999, "/usr/sbin/sshd"), bash(6, 5), devServer(10, 6)}), {Owner::Kind::named, "sshd"}, 6},
        {"nohup'd under systemd --user", tableOf({systemdUser(), devServer(10, 900)}), {Owner::Kind::orphan, ""}, 10},
        {"a script under the session manager",
         tableOf({row(5, 900, "/usr/libexec/gnome-session-binary"), systemdUser(), bash(6, 5), devServer(10, 6)}),
         {Owner::Kind::orphan, ""}, 6},
        {"a cycle of parents ends", tableOf({bash(6, 10), devServer(10, 6)}), {Owner::Kind::orphan, ""}, 6},
    };
    for (const auto& c : cases) {
        // No AppNames are passed here, so the named places come only from what the rules know
        // without desktop entries.
        const auto found = owner(c.table.at(10), c.table);
        EXPECT_EQ(found.owner, c.owner) << c.what;
        // Only the pid of top is compared, since which process the walk stopped at is what matters
        // here.
        EXPECT_EQ(found.top.pid, c.top) << c.what;
    }
}

// A dev server (pid 10) below a shell (pid 6) below each place the user works in, or below what
// is plainly no place of work. The deciding parent is never a stop target.
TEST(RunningRulesOwner, StopsAtEveryPlaceOfWorkWhateverItsExecutable) {
    struct Case {
        const char* what;
        std::vector<Proc> above;  // the shell's parents, up to systemd --user
        std::optional<std::string> place;  // none: an orphan
        // The pid where the stop targets begin; chainOf lists from it down to the server.
        std::int32_t top;
    };
    // Builds the pid 4 parent under pid 900 holding a pseudo-terminal, the mark these cases use
    // for a terminal emulator.
    const auto terminal = [](std::string path, std::vector<std::string> args = {}) {
        return withPty(row(4, 900, std::move(path), std::move(args)));
    };
    // Several cases share one interpreter executable and differ only in the script argument, so
    // the place comes from the script, not the binary. A place is named even when it holds no
    // terminal, as window managers show. Wrappers that detach or time a command lead to an orphan
    // whose top is the highest wrapper.
    const Case cases[] = {
        {"Terminator (python3 and a script)",
         {terminal("/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/terminator"})}, "Terminator", 6},
        {"Guake", {terminal("/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/guake"})}, "Guake", 6},
        {"Emacs, renamed by its package", {row(4, 900, "/usr/bin/emacs-gtk", {"emacs"})}, "Emacs", 6},
        {"sakura, named by its desktop entry", {terminal("/usr/bin/sakura")}, "Sakura", 6},
        {"st, in no table nor entry", {terminal("/usr/local/bin/st")}, "st", 6},
        {"i3 (no terminal)", {row(4, 900, "/usr/bin/i3")}, "i3", 6},
        {"qtile, a window manager run by python3",
         {row(4, 900, "/usr/bin/python3.11", {"python3", "/usr/bin/qtile", "start"})}, "qtile", 6},
        {"Terminator holding no terminal yet",
         {row(4, 900, "/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/terminator"})}, "Terminator", 6},
        {"openbox (no terminal)", {row(4, 900, "/usr/bin/openbox", {"openbox", "--startup"})}, "openbox", 6},
        {"tmux", {terminal("/usr/bin/tmux", {"tmux", "new"})}, "tmux", 6},
        {"sshd", {withPty(row(4, 999, "/usr/sbin/sshd", {"sshd: u@pts/0"}))}, "sshd", 6},
        {"an unknown program", {row(4, 900, "/home/u/bin/launcher", {"launcher"})}, "launcher", 6},
        {"a VS Code pty host",
         {terminal("/usr/share/code/code", {"/usr/share/code/code", "--type=utility", "--utility-sub-type=node"})},
         "Visual Studio Code", 6},
        {"a terminal whose executable is unreadable", {terminal("", {"/opt/t/bin/tterm", "--x"})}, "tterm", 6},
        {"nohup under systemd --user", {row(4, 900, "/usr/bin/nohup", {"nohup", "bash"})}, std::nullopt, 4},
        {"make in a terminal", {row(4, 3, "/usr/bin/make", {"make", "dev"}), withPty(row(3, 900, "/usr/bin/xterm"))},
         "XTerm", 4},
        {"npm run, then node, in a terminal",
         {row(4, 3, "/usr/bin/node", {"node", "/usr/bin/npm", "run", "dev"}), bash(3, 2),
          withPty(row(2, 900, "/usr/bin/sakura"))},
         "Sakura", 3},
        {"flock, timeout and setsid",
         {row(4, 3, "/usr/bin/flock", {"flock", "/tmp/lock", "bash"}), row(3, 2, "/usr/bin/timeout", {"timeout", "9h"}),
          row(2, 900, "/usr/bin/setsid")},
         std::nullopt, 2},
    };
    // Only the sakura entry applies; the "st-other" entry shows that an entry must match the
    // program's name exactly, so plain st keeps its own name.
    const AppNames names{{"sakura", "Sakura"}, {"st-other", "Not st"}};
    for (const auto& c : cases) {
        // Each case starts from the same base, with shell 6 under pid 4 and server 10 under the
        // shell. The case's rows are then written over it by pid, so a case may replace pid 4 or
        // add pids 3 and 2 above it.
        auto table = tableOf({systemdUser(), bash(6, 4), devServer(10, 6)});
        for (const auto& proc : c.above) table[proc.pid] = proc;
        const auto found = owner(table.at(10), table, names);
        // A missing place means the default Owner, which these cases use for an orphan.
        const Owner expected = c.place ? Owner{Owner::Kind::named, *c.place} : Owner{};
        EXPECT_EQ(found.owner, expected) << c.what;
        EXPECT_EQ(found.top.pid, c.top) << c.what;

        // server() must agree with owner(). A named place gives the check group and an origin of
        // "started in" plus the name; an orphan gives leftRunning with no origin.
        const auto item = server(10, {3000}, table, names);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->group, c.place ? Group::check : Group::leftRunning) << c.what;
        EXPECT_EQ(item->origin, c.place ? std::optional("started in " + *c.place) : std::nullopt) << c.what;
        // The targets are the whole chain from top to the server: for the three wrappers, whose
        // top is 2, that is {2, 3, 4, 6, 10}.
        EXPECT_EQ(pidsOf(*item), chainOf(table, c.top)) << c.what << ": every runner from top down";
    }
}

// Two shells under one terminal each run a server. The shared terminal 4 owns both items but is a
// target of neither. Each item gets its own id, so the two can be stopped apart.
TEST(RunningRulesOwner, ServersInTwoTabsOfOneTerminalAreTwoItems) {
    const auto terminator = withPty(row(4, 900, "/usr/bin/python3.11", {"python3", "/usr/bin/terminator"}));
    const auto table =
        tableOf({systemdUser(), terminator, bash(6, 4), devServer(10, 6), bash(7, 4), devServer(11, 7)});
    const auto first = server(10, {3000}, table);
    const auto second = server(11, {3001}, table);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(pidsOf(*first), (std::vector<std::int32_t>{6, 10}));
    EXPECT_EQ(pidsOf(*second), (std::vector<std::int32_t>{7, 11}));
}

// What a stop of the server (pid 10) takes with it: only the parents that started nothing else and
// are nobody's session or interactive shell; the walk still goes on above them to the owner.
TEST(RunningRulesOwner, TopRisesOnlyOverWhatGoesWithTheServer) {
    // The base table holds only the user's service manager, so each case lists every process above
    // the server. targets is the exact stop list, top down, and its first pid is also what the id
    // is built from.
    struct Case {
        const char* what;
        std::vector<Proc> rows;
        std::optional<std::string> place;  // none: an orphan
        std::vector<std::int32_t> targets;
    };
    // The server is always pid 10. pgid says whether it shares its parent's process group (job
    // control off) or heads a group of its own (pgid 10).
    const auto listener = [](std::int32_t ppid, std::int32_t pgid) { return inGroup(devServer(10, ppid), pgid); };
    const auto xterm = withPty(row(2, 900, "/usr/bin/xterm"));
    // A row running /usr/bin/dash with the given args, for the sh -c and session-script cases.
    const auto sh = [](std::int32_t pid, std::int32_t ppid, std::vector<std::string> args) {
        return row(pid, ppid, "/usr/bin/dash", std::move(args));
    };
    // A node runner at pid 6 whose only child, server 10, is listed from it; the case comment says
    // why such a runner can go with the server.
    const auto nodemon = [](std::int32_t ppid) {
        return row(6, ppid, node, {"node", "/usr/lib/node_modules/nodemon/bin/nodemon.js", "server.js"});
    };
    // Trace for npm at the prompt: bash 6 leads the session and stays. npm 7 heads group 7, which
    // holds sh 8 and server 10, so the whole group goes and the targets are {7, 8, 10}. When the
    // server heads its own group under a session-leading shell, only 10 goes.
    const Case cases[] = {
        {"bash leading its session in a terminal", {xterm, leading(bash(6, 2)), listener(6, 10)}, "XTerm", {10}},
        {"fish leading its session in kitty",
         {withPty(row(2, 900, "/usr/bin/kitty")), leading(row(6, 2, "/usr/bin/fish", {"fish"})), listener(6, 10)},
         "kitty", {10}},
        {"zsh in a tmux pane",
         {withPty(row(2, 900, "/usr/bin/tmux", {"tmux"})), leading(row(6, 2, "/usr/bin/zsh", {"-zsh"})),
          listener(6, 10)},
         "tmux", {10}},
        {"an interactive shell inside another (poetry shell)",
         {xterm, leading(bash(5, 2)), inGroup(bash(6, 5), 6), listener(6, 10)}, "XTerm", {10}},
        {"npm run at the prompt: npm and its sh -c go, the shell stays",
         {xterm, leading(bash(6, 2)), inGroup(row(7, 6, node, {"node", "/usr/bin/npm", "run", "dev"}), 7),
          inGroup(sh(8, 7, {"sh", "-c", "vite"}), 7), listener(8, 7)},
         "XTerm", {7, 8, 10}},
        {"sh -c as the terminal's own command leads the session",
         {xterm, leading(sh(6, 2, {"sh", "-c", "npm start"})), listener(6, 6)}, "XTerm", {10}},
        {"make at the prompt goes with its server",
         {xterm, leading(bash(5, 2)), inGroup(row(6, 5, "/usr/bin/make", {"make", "dev"}), 6), listener(6, 6)},
         "XTerm", {6, 10}},
        {"a session script that runs the window manager beside the server",
         {row(4, 900, "/usr/bin/xinit", {"xinit"}), leading(sh(6, 4, {"sh", "/home/u/.xinitrc"})), listener(6, 6),
          row(11, 6, "/usr/bin/openbox", {"openbox"})},
         "xinit", {10}},
        // The job a shell made for `sh -c "x & y"` goes whole, as Ctrl-C would end it.
        {"sh -c that started something else too",
         {xterm, leading(bash(5, 2)), inGroup(sh(6, 5, {"sh", "-c", "x & y"}), 6), listener(6, 6),
          inGroup(row(11, 6, "/usr/bin/sleep", {"sleep", "9"}), 6)},
         "XTerm", {6, 10}},
        // A runner leading a session goes when the signal guard lets it end with the server: its
        // one child runs its own executable, as nodemon's fork does, so it would start it again.
        {"nodemon as its terminal's own command (tmux new \"nodemon server.js\")",
         {xterm, onPty(leading(nodemon(2)), 1), listener(6, 6)}, "XTerm", {6, 10}},
        {"nodemon in a session of its own (setsid -f)", {leading(nodemon(900)), listener(6, 6)}, std::nullopt,
         {6, 10}},
        {"make as its terminal's own command, its child another program, stays",
         {xterm, onPty(leading(row(6, 2, "/usr/bin/make", {"make", "dev"})), 1), listener(6, 6)}, "XTerm", {10}},
        {"a wrapper above a shell that stays does not go either",
         {row(3, 900, "/usr/bin/timeout", {"timeout", "9h", "bash"}), leading(bash(6, 3)), listener(6, 10)},
         std::nullopt, {10}},
        // Job control off: the server runs in the shell's own process group.
        {"bash with set +m inside a terminal's shell",
         {xterm, leading(bash(5, 2)), inGroup(typedInto(bash(6, 5)), 6), listener(6, 6)}, "XTerm", {10}},
        {"fish with job control none",
         {xterm, leading(bash(5, 2)), inGroup(typedInto(row(6, 5, "/usr/bin/fish", {"fish"})), 6), listener(6, 6)},
         "XTerm", {10}},
        {"zsh with monitor unset",
         {xterm, leading(bash(5, 2)), inGroup(typedInto(row(6, 5, "/usr/bin/zsh", {"zsh", "-o", "vi"})), 6),
          listener(6, 6)},
         "XTerm", {10}},
        {"dash with set +m", {xterm, leading(bash(5, 2)), inGroup(typedInto(sh(6, 5, {"dash"})), 6), listener(6, 6)},
         "XTerm", {10}},
        {"a shell running -c for the server is still its wrapper",
         {xterm, leading(bash(5, 2)), inGroup(typedInto(sh(6, 5, {"sh", "-c", "vite"})), 6), listener(6, 6)},
         "XTerm", {6, 10}},
        {"a shell running a script is still its wrapper",
         {xterm, leading(bash(5, 2)), inGroup(typedInto(row(6, 5, "/usr/bin/bash", {"bash", "dev.sh"})), 6),
          listener(6, 6)},
         "XTerm", {6, 10}},
        {"a shell reading no terminal is still its wrapper",
         {xterm, leading(bash(5, 2)), inGroup(bash(6, 5), 6), listener(6, 6)}, "XTerm", {6, 10}},
    };
    for (const auto& c : cases) {
        auto table = tableOf({systemdUser()});
        for (const auto& proc : c.rows) table[proc.pid] = proc;
        // The default Owner expected for a missing place is again the orphan.
        const auto found = owner(table.at(10), table);
        EXPECT_EQ(found.owner, (c.place ? Owner{Owner::Kind::named, *c.place} : Owner{})) << c.what;
        const auto item = server(10, {3000}, table);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(pidsOf(*item), c.targets) << c.what;
        // The id is "server-" plus the first target's pid and that row's start mark, which these
        // rows make 1'700'000'000 plus the pid: targets {7, 8, 10} give "server-7-1700000007".
        EXPECT_EQ(item->id, fmt::format("server-{}-{}", c.targets.front(), 1'700'000'000 + c.targets.front()))
            << c.what;
    }
}

// A server put in the background of a terminal that is still open (`( ... &)`, vim's `:!cmd &`)
// has lost its parents but not its controlling terminal.
TEST(RunningRulesOwner, AnOrphanOnAnOpenTerminalBelongsToThatTerminal) {
    struct Case {
        const char* what;
        std::vector<Proc> rows;
        std::optional<std::int32_t> pty;  // the server's controlling terminal, /dev/pts/N
        std::optional<std::string> origin;  // none: left running
    };
    // An emulator at pid 2 holding terminal masters given by index; a master index equal to the
    // server's /dev/pts number ties the server to it.
    const auto xterm = [](std::vector<std::int32_t> masters) {
        return withPty(row(2, 900, "/usr/bin/xterm"), std::move(masters));
    };
    // Only an exact index match lists the server as started there. A closed terminal, another
    // index (4 against 3) or an index of -1 leaves it leftRunning, and so does a server with no
    // controlling terminal, even while master 3 is held.
    const Case cases[] = {
        {"its terminal holds it", {xterm({3})}, 3, "started in XTerm"},
        {"a tmux pane among others", {withPty(row(2, 900, "/usr/bin/tmux", {"tmux"}), {1, 3})}, 3, "started in tmux"},
        {"the terminal was closed", {}, 3, std::nullopt},
        {"a terminal holding other ones", {xterm({4})}, 3, std::nullopt},
        {"a master whose index is unknown", {xterm({-1})}, 3, std::nullopt},
        {"no controlling terminal (setsid)", {xterm({3})}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto table = tableOf({systemdUser(), devServer(10, 900)});
        // The server's parent is pid 900 in every case, so only its pty can tie it to a terminal.
        table[10].pty = c.pty;
        for (const auto& proc : c.rows) table[proc.pid] = proc;
        const auto item = server(10, {3000}, table);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->origin, c.origin) << c.what;
        EXPECT_EQ(item->group, c.origin ? Group::check : Group::leftRunning) << c.what;
        // Even when a terminal claims the server, only the server is a target.
        EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{10})) << c.what;
    }

    // Builds a table of the user's service manager, the server and one holder row, for the three
    // single checks below.
    const auto open = [](Proc server, Proc holder) { return tableOf({systemdUser(), std::move(server), holder}); };
    // This server has an empty environment, which with only the service manager above it is not
    // listed (see the nohup test); an open terminal holding pty 3 is enough.
    EXPECT_EQ(server(10, {}, open(onPty(devServer(10, 900, {}), 3), xterm({3})))->origin, "started in XTerm")
        << "listed while its terminal is open, whatever its environment";
    // When the row holding the pty is a coding agent, server() returns nothing, so the item stays
    // hidden.
    EXPECT_FALSE(server(10, {}, open(onPty(devServer(10, 900), 3), withPty(row(2, 900, "/usr/bin/codex"), {3}))))
        << "a coding agent's terminal: the agent still works with it";
    // The server itself holds master 3 and sits on pty 3; holding its own terminal does not make
    // it started anywhere, so it stays leftRunning.
    const auto itself = open(withPty(onPty(devServer(10, 900), 3), {3}), row(2, 900, "/usr/bin/xterm"));
    EXPECT_EQ(server(10, {}, itself)->group, Group::leftRunning) << "a server holding its own terminal";
}

TEST(RunningRulesOwner, ProgramsAndPlaceNames) {
    // programOf picks the program a command line runs: the script after an interpreter, the
    // command env runs past its assignments and options, or else the first word's base name. A
    // bare env or an empty line gives an empty string, and an option before the script (python3
    // -s) leaves the interpreter's name.
    const std::pair<std::vector<std::string>, std::string> programs[] = {
        {{"/usr/bin/python3.11", "/usr/bin/terminator"}, "terminator"},
        {{"/usr/bin/python3", "-s", "/usr/bin/x"}, "python3"},
        {{"/usr/bin/perl5.36.0", "/usr/bin/shutter", "-m"}, "shutter"},
        {{"/usr/bin/node", "-e", "x"}, "node"},
        {{"env", "GDK_BACKEND=x11", "-i", "/usr/bin/kitty", "-1"}, "kitty"},
        {{"/usr/bin/code", "--new-window", "%F"}, "code"},
        {{"/usr/bin/env"}, ""},
        {{}, ""},
    };
    for (const auto& [command, program] : programs) {
        EXPECT_EQ(programOf(command), program) << ::testing::PrintToString(command);
    }

    // The built-in table outranks these entries, so the terminator entry's "Desktop Terminator"
    // loses to the table's name, while tilda takes its entry.
    const AppNames names{{"terminator", "Desktop Terminator"}, {"foot", "Foot from entry"}, {"tilda", "Tilda"}};
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/python3.11", {"python3", "/usr/bin/terminator"}), names), "Terminator")
        << "the table comes before the entries";
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/tilda"), names), "Tilda");
    // With no entries, the name comes from the table through the argv[0] word ("emacs" for the
    // emacs29 executable); a program the table does not map keeps its base name.
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/emacs29", {"emacs"}), {}), "Emacs");
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/emacsclient", {"emacsclient"}), {}), "emacsclient");
    EXPECT_EQ(placeName(row(1, 0, "/snap/alacritty/12/bin/alacritty"), {}), "Alacritty");

    // Through Debian's alternatives: the entry that starts the link names the file it leads to.
    const AppNames linked{{"vim", "Vim"}, {"/usr/bin/vim.basic", "Vim"}, {"/usr/bin/vim.gtk3", "GVim"}};
    // Entries here are keyed both by program name and by full path. The executable's path decides,
    // so vim.gtk3 started as gvim gets "GVim" from its path entry.
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/vim.basic", {"vim"}), linked), "Vim");
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/vim.gtk3", {"gvim", "-f"}), linked), "GVim");
    auto emulator = row(1, 0, "/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/x-terminal-emulator"});
    // script is the file an interpreted program really runs; setting it carries the lookup past
    // the x-terminal-emulator link to terminator, which the table names.
    emulator.script = "/usr/bin/terminator";
    EXPECT_EQ(placeName(emulator, {}), "Terminator") << "the table, by the script the link leads to";
    EXPECT_EQ(placeName(row(1, 0, "/opt/tabby/tabby"), {}), "tabby");
    // For python3 -m the module name is the place.
    EXPECT_EQ(placeName(row(1, 0, "/usr/bin/python3.11", {"python3", "-m", "idlelib"}), {}), "idlelib")
        << "a module by its name";
    // A script inside an npm package by the package.
    EXPECT_EQ(placeName(row(1, 0, node, {"node", "/usr/lib/node_modules/forever/bin/monitor", "app.js"}), {}),
              "forever");
    // For a node script under node_modules the package name is the place: a scope such as @scope
    // is skipped, and a path through .bin/ gives the command's name.
    EXPECT_EQ(placeName(row(1, 0, node, {"node", "/p/node_modules/@scope/runner/lib/cli.js"}), {}), "runner");
    EXPECT_EQ(placeName(row(1, 0, node, {"node", "/p/node_modules/.bin/concurrently", "a"}), {}), "concurrently");
}

// A server whose parent is the user's service manager is left running, with only itself in marks.
// Its child 11 goes in the second list, to be stopped after it. The ports are sorted, so 8080 and
// 3000 become {3000, 8080} in the target and the title.
TEST(RunningRulesServer, NohupedUnderSystemdUserIsLeftRunningAndOnlyTheServerIsATarget) {
    const auto table = tableOf({systemdUser(), devServer(10, 900), row(11, 10, node, {}, {}, std::nullopt, 50)});
    const auto item = server(10, {8080, 3000}, table);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, Group::leftRunning);
    EXPECT_EQ(item->origin, std::nullopt);
    EXPECT_EQ(item->kind, RunningItem::Kind::server);
    EXPECT_EQ(item->title, "vite \u00b7 port 3000, 8080");
    EXPECT_EQ(item->id, "server-10-1700000010");
    EXPECT_EQ(item->started, table.at(10).started);
    // 150 is the server's rss plus child 11's 50; children count toward memory though they are not
    // marks.
    EXPECT_EQ(item->memory, 150) << "the server and its child";
    EXPECT_EQ(item->folder, std::filesystem::path("/p/app"));
    EXPECT_EQ(item->target,
              RunningItem::Target::processes({{10, table.at(10).started}}, {{11, table.at(11).started}}, {3000, 8080}))
        << "what it started is stopped after it, and nothing may listen on its ports again";

    // Nothing says a terminal started it: not listed.
    EXPECT_FALSE(server(10, {}, tableOf({systemdUser(), devServer(10, 900, {})})));
}

// A shell under the desktop terminal server gives the check group, with both rows as targets. The
// id is built from top, shell 6, and memory adds both rows to 110.
TEST(RunningRulesServer, AShellInATerminalIsToBeCheckedWithBothProcessesAsTargets) {
    const auto table =
        tableOf({row(4, 900, "/usr/libexec/gnome-terminal-server"), systemdUser(), bash(6, 4), devServer(10, 6, {})});
    const auto item = server(10, {5173}, table);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, Group::check);
    EXPECT_EQ(item->origin, "started in GNOME Terminal");
    EXPECT_EQ(item->title, "vite \u00b7 port 5173");
    EXPECT_EQ(item->id, "server-6-1700000006");
    EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{6, 10}));
    EXPECT_EQ(item->memory, 110);
}

// An orphan with an empty environment is still listed when the shell above it carries SHLVL. That
// shell becomes top, so it is a target and its start mark is the item's started.
TEST(RunningRulesServer, AnOrphanIsListedWhenItOrItsTopCarriesASessionVariable) {
    // The server has no session variable, the shell passed over does.
    const auto table = tableOf({bash(6, 999, {{"SHLVL", "1"}}), devServer(10, 6, {})});
    const auto item = server(10, {}, table);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, Group::leftRunning);
    EXPECT_EQ(item->title, "vite");
    EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{6, 10}));
    EXPECT_EQ(item->started, table.at(6).started);
}

// Agent row 5 is the shell's parent, so server() returns nothing while it exists. With row 5 gone,
// the shell's parent is missing and the server is a leftRunning orphan whose maker comes from the
// agent variable in its own environment.
TEST(RunningRulesServer, UnderALiveAgentItIsHiddenAndOnceTheAgentQuitItIsTheAgents) {
    const auto agentRow = row(5, 999, "/home/u/.local/share/claude/versions/2.0.1", {"claude"});
    const auto madeByAgent = devServer(10, 6, {{"CLAUDECODE", "1"}});
    EXPECT_FALSE(server(10, {3000}, tableOf({agentRow, bash(6, 5), madeByAgent})));

    const auto item = server(10, {3000}, tableOf({bash(6, 5), madeByAgent}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, Group::leftRunning);
    EXPECT_EQ(item->maker, "Claude Code");
}

// The server has no working folder and no agent variable, so the maker and the folder both come
// from top, the shell. Once the server's own cwd lies in another agent's worktree, that path
// decides the maker over the shell's.
TEST(RunningRulesServer, MakerAndFolderFallBackToTop) {
    auto shell = bash(6, 999, {{"CODEX_HOME", "/h"}});
    shell.cwd = "/home/u/.codex/worktrees/fix";
    auto proc = devServer(10, 6);
    proc.cwd = std::nullopt;
    const auto item = server(10, {}, tableOf({shell, proc}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->maker, "Codex");
    EXPECT_EQ(item->folder, std::filesystem::path("/home/u/.codex/worktrees/fix"));

    proc.cwd = "/home/u/.claude/worktrees/ui";
    EXPECT_EQ(server(10, {}, tableOf({shell, proc}))->maker, "Claude Code") << "the process's own maker first";
}

// IDLE (python3 /usr/bin/idle, a link to idle-python3.11) holds a loopback port and runs the
// user's code in a subprocess.
TEST(RunningRulesServer, AProgramADesktopEntryStartsIsAnApplication) {
    // The entries are keyed by full paths, plus one by a bare script name. Only real paths count,
    // so "app.py" matches nothing, and the interpreter's own entry does not make every python
    // program an application.
    const AppNames names{{"/usr/bin/idle-python3.11", "IDLE"}, {"/home/u/Apps/ed/bin/ed", "Ed"},
                         {"/usr/bin/python3.11", "Python"}, {"app.py", "App by name"}};
    // The last value is the real script path, here the versioned file that /usr/bin/idle leads to.
    const auto idle = python(5, 900, {"/usr/bin/python3", "/usr/bin/idle"}, "/usr/bin/idle-python3.11");
    const auto alone = [](Proc proc) { return tableOf({systemdUser(), proc}); };

    // A program a desktop entry starts is an application, not a dev server, so server() returns
    // nothing though it holds a port.
    EXPECT_FALSE(server(5, {8000}, alone(idle), names)) << "by its script";
    EXPECT_FALSE(server(10, {8000}, alone(row(10, 900, "/home/u/Apps/ed/bin/ed", {"ed"}, term, "/home/u/Apps/ed")),
                        names))
        << "by its executable";
    EXPECT_TRUE(server(10, {8000}, alone(python(10, 900, {"python3", "-m", "http.server"})), names))
        << "an interpreter is matched by its script alone";
    EXPECT_TRUE(server(10, {8000}, alone(python(10, 900, {"python3", "app.py"}, "/home/u/p/app.py")), names))
        << "a script is matched by its real path, not its name";

    // The application's subprocess 10 runs the user's code with -c under pid 5. It is listed as
    // started in the application, and only it is a target.
    const auto table = tableOf({systemdUser(), idle,
                                python(10, 5, {"/usr/bin/python3", "-c", "__import__('idlelib.run')", "8833"})});
    const auto item = server(10, {8000}, table, names);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, Group::check);
    EXPECT_EQ(item->origin, "started in IDLE");
    EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{10})) << "the application is never stopped with it";
}

TEST(RunningRulesServer, ProcessesThatAreNoDevServersAreNeverListed) {
    struct Case {
        const char* what;
        Proc proc;
    };
    // Each row has a terminal environment, yet its executable rules it out: under an application's
    // folder, an editor, a system folder, an agent itself, or a service that is not project code.
    const Case cases[] = {
        {"inside an application", row(10, 999, "/opt/Cursor/resources/app/bin/helper", {}, term, "/opt/Cursor")},
        {"an editor by name", row(10, 999, "/usr/share/code/code", {}, term, "/p/app")},
        {"in a system folder", row(10, 999, "/usr/sbin/nginx", {}, term, "/usr/sbin")},
        {"a coding agent itself", row(10, 999, "/usr/local/bin/codex", {}, term, "/p/app")},
        {"not project code", row(10, 999, "/usr/bin/redis-server", {}, term, "/p/app")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(server(10, {80}, tableOf({c.proc}))) << c.what;
    }
    // An empty table, so pid 10 has no row at all.
    EXPECT_FALSE(server(10, {80}, {})) << "no row";
}

TEST(RunningRulesWords, Labels) {
    struct Case {
        std::string path;
        std::vector<std::string> args;
        std::optional<std::string> cwd;
        std::string label;
    };
    // Empty arguments left by rewritten command lines are skipped. Inline code (-c, -e, -p,
    // --eval=) falls back to the executable's base name with its version kept, as python3.11
    // shows. A script under dist with a known cwd takes the folder's name, here "shop". With no
    // executable and no arguments the label is "process" plus the pid.
    const Case cases[] = {
        {"/usr/bin/node", {"node", "/p/app/node_modules/.bin/vite"}, {}, "vite"},
        {"/usr/bin/node", {"node", "/p/app/node_modules/next/dist/bin/next", "dev"}, {}, "next dev"},
        {"/usr/bin/node", {"node", "dist/index.js"}, "/Users/u/shop", "shop"},
        {"/usr/bin/node", {"node", "./dist/index.js"}, {}, "index.js"},
        {"/usr/bin/node", {"node", "/srv/api/src/server.mjs", "--port", "3"}, {}, "api"},
        {"/usr/bin/python3.11", {"python3", "-m", "flask", "run"}, {}, "flask"},
        {"/usr/bin/python3", {"python3", "manage.py", "runserver"}, {}, "manage.py runserver"},
        {"/usr/bin/python3", {"python3", "manage.py", "runserver1234"}, {}, "manage.py"},
        {"/usr/bin/python3", {"python3", "-m"}, {}, "python3"},
        {"/usr/bin/ruby", {"ruby", "-w", "app.rb", "./config"}, {}, "app.rb"},
        {"/usr/bin/node", {"node", "srv.js", "\u00e9t\u00e9\u00e9t\u00e9\u00e9t\u00e9"}, {}, "srv.js \u00e9t\u00e9\u00e9t\u00e9\u00e9t\u00e9"},
        {"/home/u/p/target/debug/api", {"./target/debug/api"}, {}, "api"},
        // A native program by its executable, whatever its arguments.
        {"/tmp/go-build123/b001/exe/goapp", {"/tmp/go-build123/b001/exe/goapp", "47101"}, {}, "goapp"},
        {"/home/u/rs/target/debug/rsapp", {"target/debug/rsapp", "47104"}, {}, "rsapp"},
        {"", {"/opt/t/srv", "--port", "1"}, {}, "srv"},
        // A command line rewritten by the program (npx http-server) leaves empty arguments.
        {"/usr/bin/node", {"http-server", "", "", ""}, {}, "http-server"},
        {"/usr/bin/node", {"node", "", "app.js", "", "dev"}, {}, "app.js dev"},
        {"/usr/bin/node", {"node", "", ""}, {}, "node"},
        // Code given inline: the runtime's own name.
        {"/usr/bin/python3.11", {"python3", "-c", "__import__('idlelib.run').run.main(True)", "40473"}, {}, "python3.11"},
        {"/usr/bin/node", {"node", "-e", "require('http').createServer().listen(47103)"}, {}, "node"},
        {"/usr/bin/node", {"node", "--eval=x", "a"}, {}, "node"},
        {"/usr/bin/node18", {"node", "-p", "x"}, {}, "node18"},
        {"/usr/bin/ruby3.1", {"ruby", "-run", "-e", "httpd", ".", "-p", "8000"}, {}, "ruby3.1"},
        // Values of a runtime's options are no program.
        {"/usr/bin/php8.2", {"php", "-S", "127.0.0.1:7001"}, {}, "php8.2"},
        {"/usr/bin/php8.2", {"php", "-S", "localhost:8000", "-t", "public", "router.php"}, {}, "router.php"},
        {"/usr/bin/node", {"node", "-r", "dotenv/config", "server.js"}, {}, "server.js"},
        {"/usr/bin/python3.11", {"python3", "-X", "dev", "app.py"}, {}, "app.py"},
        {"/usr/bin/node", {"node", "-C", "development", "server.js"}, {}, "server.js"},
        {"/usr/bin/node", {"node", "--env-file", ".env", "server.js"}, {}, "server.js"},
        // A native tool with its command; a runtime's wrapper by the script it is given.
        {"/usr/bin/hugo", {"hugo", "server", "-D"}, {}, "hugo server"},
        {"/usr/bin/dotnet", {"dotnet", "bin/app.dll"}, {}, "app.dll"},
        {"/usr/bin/node", {"node", "/p/node_modules/ts-node-dev/lib/wrap.js", "src/server.ts"}, {}, "server.ts"},
        {"/usr/bin/node", {"node", "/usr/lib/node_modules/forever/bin/monitor", "app.js"}, {}, "app.js"},
        // pm2 in fork mode titles its app as a command line of the runtime's own.
        {"/usr/bin/node", {"node /srv/app/app.js", "", ""}, {}, "app.js"},
        // The Erlang VM by what runs after "-extra".
        {"/usr/lib/erlang/erts-13.1.5/bin/beam.smp",
         {"beam.smp", "--", "-root", "/usr/lib/erlang", "-progname", "erl", "--", "-extra", "/usr/bin/mix", "run"},
         {},
         "mix run"},
        {"/usr/lib/erlang/erts-13.1.5/bin/beam.smp",
         {"beam.smp", "--", "-root", "/usr/lib/erlang", "--", "-extra", "--no-halt", "+iex"},
         {},
         "iex"},
        {"/usr/lib/erlang/erts-13.1.5/bin/beam.smp", {"beam.smp", "--", "-root", "/usr/lib/erlang", "-progname", "erl"},
         {},
         "erl"},
        {"", {}, {}, "process 10"},
    };
    for (const auto& c : cases) {
        // The case's args and cwd are set straight on the row, so label sees exactly them, empty
        // strings included.
        Proc p = row(10, 1, c.path, c.args);
        p.args = c.args;
        p.cwd = c.cwd;
        EXPECT_EQ(label(p), c.label) << c.path << " " << (c.args.empty() ? "" : c.args.back());
    }
}

TEST(RunningRulesWords, RunsProject) {
    // Cases are built from the real home folder, since the rules treat a tool in the home folder
    // itself differently from one in a project below it.
    const std::string home = homeFolder().string();
    struct Case {
        std::string path;
        std::optional<std::string> cwd;
        bool runs;
    };
    // A runtime executable counts whatever its letter case or working folder, and so do build
    // outputs in a temp build folder or a project's target. A tool in the home folder, in a system
    // path, outside its cwd, or with no cwd does not; /p/app2 does not count as inside /p/app.
    const Case cases[] = {
        {"/usr/bin/node", "/", true},
        {"/usr/bin/Python3.12", std::nullopt, true},
        {"/tmp/go-build1234/b001/exe/main", home, true},
        {home + "/p/target/debug/api", home + "/p", true},
        {home + "/bin/tool", home, false},
        {"/bin/tool", "/", false},
        {"/p/app/bin/tool", std::nullopt, false},
        {"/p/app2/bin/tool", "/p/app", false},
        {"/usr/bin/redis-server", "/p/app", false},
    };
    for (const auto& c : cases) {
        Proc p = row(10, 1, c.path);
        p.cwd = c.cwd;
        EXPECT_EQ(runsProject(p), c.runs) << c.path << " in " << c.cwd.value_or("(none)");
    }
}

TEST(RunningRulesWords, AgentsApplicationsAndSystemProcesses) {
    // agent() gets a bare Proc with only path and args, so it decides from these alone.
    const auto agentOf = [](std::string path, std::vector<std::string> args) {
        Proc p;
        p.path = std::move(path);
        p.args = std::move(args);
        return agent(p);
    };
    // Agents are known by executable name, by a package path in a node script argument, or by an
    // install folder together with argv[0]; a longer name that only begins the same way is no
    // agent.
    EXPECT_EQ(agentOf("/usr/local/bin/claude", {}), "Claude Code");
    EXPECT_EQ(agentOf("/usr/bin/node", {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}),
              "Claude Code");
    EXPECT_EQ(agentOf("/home/u/.local/share/claude/versions/2.0.1", {"claude", "--resume"}), "Claude Code");
    EXPECT_EQ(agentOf("/usr/bin/node", {"node", "/opt/bin/codex"}), "Codex");
    EXPECT_EQ(agentOf("/usr/bin/node", {"node", "x/@openai/codex/bin/codex.js"}), "Codex");
    EXPECT_EQ(agentOf("/usr/bin/claude-helper", {"claude-helper"}), std::nullopt);

    // appName names the application a path lies inside, such as a folder under /opt, a snap, an
    // app folder or a known program. A mount folder drops its ".mount_" prefix and last six
    // characters, so ".mount_ObsidiAbC123" gives "Obsidi". Runtimes, shells, a bare /opt folder
    // with or without a slash, and an empty path give none.
    const std::pair<const char*, std::optional<std::string>> apps[] = {
        {"/app/bin/builder", "builder"},
        {"/snap/firefox/4173/usr/lib/firefox/firefox", "firefox"},
        {"/tmp/.mount_ObsidiAbC123/obsidian", "Obsidi"},
        {"/opt/zoom/zoom", "zoom"},
        {"/usr/libexec/gnome-terminal-server", "GNOME Terminal"},
        {"/usr/bin/kitty", "kitty"},
        {"/usr/bin/gnome-shell", "GNOME Shell"},
        {"/opt/nodejs/bin/node", std::nullopt},
        {"/snap/node/8000/bin/node", std::nullopt},
        {"/opt/zoom", std::nullopt},
        {"/opt/zoom/", std::nullopt},
        {"/usr/bin/bash", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, name] : apps) EXPECT_EQ(appName(path), name) << path;

    // isSystem matches system folders by whole path components, so /usr/lib/systemd-ish does not
    // count; neither do /System/x nor an empty path.
    for (const char* path : {"/usr/lib/systemd/systemd", "/lib/systemd/systemd", "/usr/libexec/gvfsd", "/usr/sbin/sshd",
                             "/sbin/agetty"}) {
        EXPECT_TRUE(isSystem(path)) << path;
    }
    for (const char* path : {"/usr/bin/node", "/System/x", "/usr/lib/systemd-ish/x", ""}) {
        EXPECT_FALSE(isSystem(path)) << path;
    }
    // isSessionCritical covers the service manager, the message bus, the display servers, sshd and
    // the desktop shell, all processes a login session depends on.
    for (const char* path : {"/usr/lib/systemd/systemd", "/usr/bin/dbus-daemon", "/usr/lib/xorg/Xorg",
                             "/usr/bin/Xwayland", "/usr/sbin/sshd", "/usr/bin/gnome-shell"}) {
        EXPECT_TRUE(isSessionCritical(path)) << path;
    }
    EXPECT_FALSE(isSessionCritical("/usr/bin/node"));
    // lastComponent ignores a trailing slash, keeps the root as "/" and gives an empty string for
    // an empty path.
    EXPECT_EQ(lastComponent("/a/b/"), "b");
    EXPECT_EQ(lastComponent("/"), "/");
    EXPECT_EQ(lastComponent(""), "");
}

TEST(RunningRulesSimulator, GathersItsProcessesAndWhatOwnsIt) {
    const std::string udid = "5A1B-22";
    // The first row names the udid inside a path argument, the second as the whole argument, so
    // both belong to this simulator and the third does not. That makes memory 1000 plus 24, 1024,
    // and started the first row's.
    auto sim = row(20, 999, "/Library/Developer/CoreSimulator/launchd_sim", {"launchd_sim", "/x/" + udid + "/data"});
    sim.rss = 1000;
    auto sim2 = row(21, 999, "/x/launchd_sim", {"launchd_sim", udid});
    sim2.rss = 24;
    const auto other = row(22, 999, "/x/launchd_sim", {"launchd_sim", "OTHER"});

    auto item = simulator("iPhone 15", udid, tableOf({sim, sim2, other}));
    EXPECT_EQ(item.id, "simulator-" + udid);
    EXPECT_EQ(item.title, "Simulator iPhone 15");
    EXPECT_EQ(item.kind, RunningItem::Kind::simulator);
    EXPECT_EQ(item.started, sim.started);
    EXPECT_EQ(item.memory, 1024);
    EXPECT_EQ(item.group, Group::leftRunning);
    EXPECT_EQ(item.origin, std::nullopt);
    EXPECT_EQ(item.target, RunningItem::Target::simulator(udid));

    // No row names udid "NONE", so started is empty and memory 0. A running build-tool row makes
    // it a check item with the running-test origin.
    item = simulator("iPad", "NONE", tableOf({sim, row(30, 999, "/usr/bin/xcodebuild")}));
    EXPECT_EQ(item.started, std::nullopt);
    EXPECT_EQ(item.memory, 0);
    EXPECT_EQ(item.origin, "a test is running");
    EXPECT_EQ(item.group, Group::check);

    // With the IDE row present as well, the origin names the open IDE, so that row is preferred
    // over the build tool.
    item = simulator("iPad", "NONE", tableOf({row(30, 999, "/usr/bin/xcodebuild"), row(31, 999, "/opt/Xcode/Xcode")}));
    EXPECT_EQ(item.origin, "Xcode is open");
}

TEST(RunningRulesContainer, GroupsByMakerAndTestRuns) {
    const std::string wt = "/home/u/.claude/worktrees/shop";
    // Compose labels give the title from the service name and the folder from working_dir. A
    // folder in an agent's worktree names that agent as maker, with leftRunning and no origin.
    const auto compose = container("abc", "shop-db-1", {{"com.docker.compose.project.working_dir", wt},
                                                        {"com.docker.compose.service", "db"}},
                                   1234.0, 77, {});
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->id, "container-abc");
    EXPECT_EQ(compose->title, "db container");
    EXPECT_EQ(compose->maker, "Claude Code");
    EXPECT_EQ(compose->origin, std::nullopt);
    EXPECT_EQ(compose->group, Group::leftRunning);
    EXPECT_EQ(compose->folder, std::filesystem::path(wt));
    EXPECT_EQ(compose->started, 1234.0);
    EXPECT_EQ(compose->memory, 77);
    EXPECT_EQ(compose->target, RunningItem::Target::container("abc"));

    // Without labels the container is a check item whose origin is the engine's name, and it has
    // no folder.
    const auto plain = container("def", "redis", {}, std::nullopt, 0, {});
    EXPECT_EQ(plain->title, "redis container");
    EXPECT_EQ(plain->origin, "Docker");
    EXPECT_EQ(plain->group, Group::check);
    EXPECT_EQ(plain->folder, std::nullopt);

    // A name ending in a long run of digits marks a test run, which is left running.
    const auto test = container("ghi", "pg-1700000000000", {}, std::nullopt, 0, {});
    EXPECT_EQ(test->origin, "left by a test run");
    EXPECT_EQ(test->group, Group::leftRunning);

    // An empty folder label names no folder.
    const auto blank = container("jkl", "x", {{"com.docker.compose.project.working_dir", ""}}, std::nullopt, 0,
                                 tableOf({row(5, 999, "/usr/local/bin/claude", {}, {}, "/p")}));
    // The empty working_dir label yields no folder, so there is nothing to match the agent's /p
    // against and the container is still returned.
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->folder, std::nullopt);
}

TEST(RunningRulesContainer, HiddenWhileAnAgentWorksInItsFolder) {
    const Env labels{{"com.docker.compose.project.working_dir", "/p/app"}};
    const auto agentIn = [](std::string cwd) {
        return tableOf({row(5, 999, "/usr/local/bin/claude", {}, {}, std::move(cwd))});
    };
    // An agent whose cwd is the compose folder or below it hides the container. /p/app2 only
    // shares a prefix, and a plain node process is no agent, so both leave it listed.
    EXPECT_FALSE(container("a", "app-web-1", labels, std::nullopt, 0, agentIn("/p/app")));
    EXPECT_FALSE(container("a", "app-web-1", labels, std::nullopt, 0, agentIn("/p/app/web")));
    EXPECT_TRUE(container("a", "app-web-1", labels, std::nullopt, 0, agentIn("/p/app2")));
    EXPECT_TRUE(container("a", "app-web-1", labels, std::nullopt, 0,
                          tableOf({row(5, 999, "/usr/bin/node", {}, {}, "/p/app")})));
}

TEST(RunningRulesContainer, TestRuns) {
    // The digits ending the name decide, a trailing hyphen aside. 10 or 13 digits match, with or
    // without a prefix; 5 or 14 do not, and a letter among them fails. Empty and hyphen-only names
    // fail.
    const std::pair<const char*, bool> names[] = {
        {"pg-1700000000000", true}, {"pg-1700000000", true},     {"pg-12345", false},
        {"pg-17000000000000", false}, {"1700000000000", true},   {"pg-1700000000000-", true},
        {"pg-17000000a0000", false}, {"", false},                {"---", false},
    };
    for (const auto& [name, isTest] : names) EXPECT_EQ(isTestRun(name, {}), isTest) << name;
    // The testcontainers label counts only when its value is "true".
    EXPECT_TRUE(isTestRun("db", {{"org.testcontainers", "true"}}));
    EXPECT_FALSE(isTestRun("db", {{"org.testcontainers", "false"}}));
}

TEST(RunningRulesSorted, LeftRunningFirstThenLargerMemoryAndStable) {
    const auto item = [](std::string id, Group group, std::int64_t memory) {
        RunningItem i;
        i.id = std::move(id);
        i.group = group;
        i.memory = memory;
        return i;
    };
    // leftRunning comes first, then larger memory, with ties kept in input order: c (50), then b
    // and d (1 each) in their given order, then a and e (900 each), giving c, b, d, a, e.
    const auto out = sorted({item("a", Group::check, 900), item("b", Group::leftRunning, 1),
                             item("c", Group::leftRunning, 50), item("d", Group::leftRunning, 1),
                             item("e", Group::check, 900)});
    std::vector<std::string> ids;
    for (const auto& i : out) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "d", "a", "e"}));
}

TEST(RunningRulesOwner, ShellsTheUserTypesInto) {
    struct Case {
        std::string path;
        std::vector<std::string> args;
        bool readsTerminal;
        bool interactive;
    };
    // A shell that reads its terminal and has no command to run is interactive, whatever options
    // it gets (-o posix, -s, +m, a fish -C setup). -c in any spelling, a script, or not reading
    // the terminal makes it not interactive, and python is no shell at all.
    const Case cases[] = {
        {"/usr/bin/bash", {"bash"}, true, true},
        {"/usr/bin/bash", {"-bash"}, true, true},
        {"/usr/bin/bash", {"bash", "--norc", "--noprofile", "-i"}, true, true},
        {"/usr/bin/bash", {"bash", "-o", "posix"}, true, true},
        {"/usr/bin/fish", {"fish", "-C", "status job-control none"}, true, true},
        {"/usr/bin/dash", {"sh", "-s", "a"}, true, true},
        {"/usr/bin/zsh", {"zsh", "+m"}, true, true},
        {"/usr/bin/bash", {"bash"}, false, false},
        {"/usr/bin/bash", {"bash", "-c", "vite"}, true, false},
        {"/usr/bin/bash", {"bash", "-lc", "vite"}, true, false},
        {"/usr/bin/fish", {"fish", "--command=vite"}, true, false},
        {"/usr/bin/bash", {"bash", "dev.sh"}, true, false},
        {"/usr/bin/bash", {"bash", "--", "dev.sh"}, true, false},
        {"/usr/bin/python3.11", {"python3"}, true, false},
    };
    for (const auto& c : cases) {
        auto proc = row(6, 5, c.path, c.args);
        proc.args = c.args;
        proc.readsTerminal = c.readsTerminal;
        EXPECT_EQ(isInteractiveShell(proc), c.interactive) << ::testing::PrintToString(c.args);
    }
}

// A program with windows (a client of the X server or the Wayland compositor) is an application:
// IDLE started as `python3 -m idlelib`, in a terminal or on its own, with the user's server in the
// subprocess that runs its shell.
TEST(RunningRulesServer, AClientOfTheDisplayIsAnApplicationAndTheOwnerOfWhatItStarted) {
    // withWindows marks a display client. Here it is the application run as python3 -m idlelib,
    // and row 10 is its subprocess that runs the user's code.
    const auto idle = withWindows(python(5, 4, {"python3", "-m", "idlelib"}));
    const auto shell = python(10, 5, {"/usr/bin/python3", "-c", "__import__('idlelib.run').run.main(True)", "40473"});
    const auto xterm = withPty(row(4, 900, "/usr/bin/xterm"));

    // The windowed application is never listed itself: not under a terminal, not under the service
    // manager alone, and not as a native program in its own project folder.
    EXPECT_FALSE(server(5, {40473}, tableOf({systemdUser(), xterm, idle}))) << "started in a terminal";
    EXPECT_FALSE(server(5, {40473}, tableOf({systemdUser(), withWindows(python(5, 900, {"python3", "-m", "idlelib"}))})))
        << "started with setsid -f";
    const auto native = withWindows(row(5, 900, "/home/u/p/bin/viewer", {"viewer"}, term, "/home/u/p"));
    EXPECT_FALSE(server(5, {8000}, tableOf({systemdUser(), native}))) << "a native program in its project";

    // A server below the application takes it as its named place, by the module name "idlelib".
    // The application is not a target, and stopElsewhere stays empty.
    const auto item = server(10, {6051}, tableOf({systemdUser(), xterm, idle, shell}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, Group::check);
    EXPECT_EQ(item->origin, "started in idlelib");
    EXPECT_EQ(item->title, "python3.11 \u00b7 port 6051");
    EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(item->stopElsewhere, std::nullopt);

    // Below the native windowed program, the usual shell and server chain {6, 10} is targeted, and
    // the place is the program's base name.
    const auto below = server(10, {6051}, tableOf({systemdUser(), native, bash(6, 5), devServer(10, 6)}));
    ASSERT_TRUE(below);
    EXPECT_EQ(below->origin, "started in viewer");
    EXPECT_EQ(pidsOf(*below), (std::vector<std::int32_t>{6, 10}));
}

TEST(RunningRulesWords, VersionedRuntimesAreTheirRuntime) {
    // runtimeName drops a trailing version made of digits and dots, so python3.11 becomes python;
    // beam.smp, x86_64 and the empty name stay as they are.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"php8.2", "php"}, {"ruby3.1", "ruby"}, {"node18", "node"}, {"perl5.36.0", "perl"},
        {"python3.11", "python"}, {"beam.smp", "beam.smp"}, {"node", "node"}, {"x86_64", "x86_64"}, {"", ""},
    };
    for (const auto& [program, runtime] : names) EXPECT_EQ(runtimeName(program), runtime) << program;
    // isDevRuntime accepts a dev runtime's name with or without a version. It rejects perl, a
    // longer name, another program with a version, and a bare version, though perl still counts as
    // an interpreter.
    for (const auto* name : {"php8.2", "ruby3.1", "node18", "php", "bun1"}) EXPECT_TRUE(isDevRuntime(name)) << name;
    for (const auto* name : {"perl5.36", "nodes", "php-fpm8.2", "8.2"}) EXPECT_FALSE(isDevRuntime(name)) << name;
    EXPECT_TRUE(isInterpreter("perl5.36"));
    EXPECT_TRUE(isInterpreter("node18"));

    // php -S and ruby -run -e httpd, left running by a closed terminal.
    const auto left = [](Proc proc) { return server(10, {7001}, tableOf({systemdUser(), std::move(proc)})); };
    // A php -S or ruby -run server under the service manager alone is listed leftRunning and
    // titled by its versioned executable.
    const auto php = left(row(10, 900, "/usr/bin/php8.2", {"php", "-S", "127.0.0.1:7001"}, term, "/home/u/site"));
    ASSERT_TRUE(php);
    EXPECT_EQ(php->title, "php8.2 \u00b7 port 7001");
    EXPECT_EQ(php->group, Group::leftRunning);
    const auto ruby =
        left(row(10, 900, "/usr/bin/ruby3.1", {"ruby", "-run", "-e", "httpd", ".", "-p", "7001"}, term, "/home/u/site"));
    ASSERT_TRUE(ruby);
    EXPECT_EQ(ruby->title, "ruby3.1 \u00b7 port 7001");

    // A versioned interpreter running a program of its own between the terminal's shell and the
    // server is that program: the owner, never stopped with it.
    const auto table = tableOf({systemdUser(), withPty(row(2, 900, "/usr/bin/xterm")), leading(bash(5, 2)),
                                inGroup(row(6, 5, "/usr/bin/perl5.36.0", {"perl", "run.pl"}), 6),
                                inGroup(devServer(10, 6), 6)});
    // The perl program 6 sits between bash and the server in one group, yet it is the owner: only
    // 10 is a target, and the origin names its script run.pl.
    EXPECT_EQ(pidsOf(*server(10, {3000}, table)), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(server(10, {3000}, table)->origin, "started in run.pl");
}

// Processes on one listening socket are one server, named and stopped by their master.
TEST(RunningRulesServer, ProcessesSharingAListeningSocketAreOneServer) {
    const auto prefork = [](std::int32_t pid, std::int32_t ppid) {
        // A worker row running python3 prefork.py 5801 in /home/u/p with rss 10.
        return row(pid, ppid, "/usr/bin/python3.11", {"python3", "prefork.py", "5801"}, term, "/home/u/p", 10);
    };
    auto master = leading(prefork(20, 900));
    master.rss = 31;
    const auto table = tableOf({systemdUser(), master, inGroup(prefork(21, 20), 20), inGroup(prefork(22, 20), 20),
                                inGroup(prefork(23, 20), 20)});
    const auto started = [&](std::int32_t pid) { return ProcessMark{pid, table.at(pid).started}; };
    // A worker answers lsof first.
    const std::vector<Listening> listening{{22, 5801, 77}, {20, 5801, 77}, {21, 5801, 77}, {23, 5801, 77}};
    // Four listeners on port 5801 collapse into one item named and stopped by master 20. marks
    // hold only 20, workers hold 21 to 23, and memory is 31 plus 3 × 10, 61, counting each process
    // once though the master also listens.
    const auto items = servers(listening, table);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "prefork.py 5801 \u00b7 port 5801");
    EXPECT_EQ(items[0].id, "server-20-1700000020");
    EXPECT_EQ(items[0].memory, 61) << "the master and its workers, once";
    EXPECT_EQ(items[0].target.marks, (std::vector<ProcessMark>{started(20)}));
    EXPECT_EQ(items[0].target.workers, (std::vector<ProcessMark>{started(21), started(22), started(23)}));
    EXPECT_EQ(items[0].stopElsewhere, std::nullopt) << "a daemon whose children are its workers";

    // uvicorn --workers 2 in a terminal: spawned workers and a resource tracker below the master.
    const auto xterm = withPty(row(2, 900, "/usr/bin/xterm"));
    const auto spawned = [](std::int32_t pid) {
        // The spawned workers run python -c, which alone would label as the interpreter; as
        // children of master 6 they fold into its item.
        return row(pid, 6, "/usr/bin/python3.11",
                   {"/usr/bin/python3", "-c", "from multiprocessing.spawn import spawn_main; spawn_main()",
                    "--multiprocessing-fork"},
                   term, "/home/u/api", 10);
    };
    const auto uvicorn = tableOf({systemdUser(), xterm, leading(bash(5, 2)),
                                  inGroup(row(6, 5, "/usr/bin/python3.11",
                                              {"/usr/bin/python3", "/home/u/.local/bin/uvicorn", "main:app",
                                               "--workers", "2"},
                                              term, "/home/u/api", 10),
                                          6),
                                  inGroup(spawned(7), 6), inGroup(spawned(8), 6),
                                  inGroup(row(9, 6, "/usr/bin/python3.11", {"python3", "-c", "tracker"}), 6)});
    // Only master 6 is targeted. The origin is the terminal, since bash 5 leads the session and
    // stays.
    const auto api = servers({{7, 8000, 5}, {8, 8000, 5}, {6, 8000, 5}}, uvicorn);
    ASSERT_EQ(api.size(), 1u);
    EXPECT_EQ(api[0].title, "uvicorn main:app \u00b7 port 8000");
    EXPECT_EQ(pidsOf(api[0]), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(api[0].origin, "started in XTerm");
    // 30 is the master's 10 plus each worker's 10; the tracker row adds nothing of its own.
    EXPECT_EQ(api[0].memory, 30) << "the master, its workers and its tracker";

    // A master that let go of its copy of the socket still owns its workers.
    const auto siblings =
        servers({{21, 5801, 77}, {22, 5801, 77}}, tableOf({systemdUser(), master, prefork(21, 20), prefork(22, 20)}));
    // Master 20 holds no listener here, yet workers 21 and 22 are gathered into one item targeting
    // it.
    ASSERT_EQ(siblings.size(), 1u);
    EXPECT_EQ(pidsOf(siblings[0]), (std::vector<std::int32_t>{20}));

    // Children listening on sockets of their own are the master's too.
    const auto own = servers({{21, 5801, 77}, {22, 5802, 78}, {23, 5803, 0}, {20, 5804, 0}}, table);
    // Children listening on other ports join the master's item: the title lists 5801 to 5804 in
    // ascending order and memory stays 61.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].title, "prefork.py 5801 \u00b7 port 5801, 5802, 5803, 5804");
    EXPECT_EQ(pidsOf(own[0]), (std::vector<std::int32_t>{20}));
    EXPECT_EQ(own[0].memory, 61);
}

// What Stop would surely be refused is offered without a tick: the item says where to stop it.
TEST(RunningRulesServer, AServerLeadingItsSessionIsStoppedUnlessItRunsOtherPrograms) {
    // Each case puts server 10 on pty 3 as a session leader. When no child runs another
    // executable, Stop can end it and stopElsewhere is empty. Otherwise stopElsewhere tells where
    // to stop it, naming the terminal when one holds master 3.
    struct Case {
        const char* what;
        std::vector<Proc> rows;
        std::optional<std::string> elsewhere;
    };
    const auto httpServer = [](std::int32_t ppid) {
        return onPty(leading(python(10, ppid, {"python3", "-m", "http.server", "5501"})), 3);
    };
    // Row 11 is a child running another executable, the kind that makes a stop of the session
    // leader unsafe.
    const auto esbuild = row(11, 10, "/home/u/p/node_modules/@esbuild/linux-x64/bin/esbuild", {"esbuild"});
    const auto nodeServer = [](std::int32_t ppid) {
        return onPty(leading(row(10, ppid, node, {"node", "server.js"}, term, "/home/u/p")), 3);
    };
    const Case cases[] = {
        {"tmux new -d", {withPty(row(2, 900, "/usr/bin/tmux", {"tmux"}), {3}), httpServer(2)}, std::nullopt},
        {"xterm -e", {withPty(row(2, 900, "/usr/bin/xterm"), {3}), httpServer(2)}, std::nullopt},
        {"Emacs's M-&", {withPty(row(2, 900, "/usr/bin/emacs-gtk", {"emacs"}), {3}), httpServer(2)}, std::nullopt},
        {"xterm -e with a child of another program",
         {withPty(row(2, 900, "/usr/bin/xterm"), {3}), nodeServer(2), esbuild},
         "Stop can't end it safely: stop it in XTerm."},
        {"a daemon with a child of another program",
         {leading(row(10, 900, node, {"node", "server.js"}, term, "/home/u/p")), esbuild},
         "Stop can't end it safely: stop it where it was started."},
        {"a server holding a terminal of its own",
         {withPty(row(10, 900, node, {"node", "server.js"}, term, "/home/u/p"), {4})},
         "Stop can't end it safely: stop it where it was started."},
    };
    for (const auto& c : cases) {
        auto table = tableOf({systemdUser()});
        for (const auto& proc : c.rows) table[proc.pid] = proc;
        const auto item = server(10, {5501}, table);
        ASSERT_TRUE(item) << c.what;
        // In every case only the server is targeted; a terminal holding its pty never is.
        EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{10})) << c.what;
        EXPECT_EQ(item->stopElsewhere, c.elsewhere) << c.what;
    }
}
