// What a stop of a server reaches: the server, the runners whose whole job is to run it and what
// it started; never a program the user works in, another item, or what a process manager keeps.
#include <gtest/gtest.h>

#include <numeric>

#include "corvale/paths.h"
#include "corvale/running_rules.h"
#include "proc_rows.h"

using namespace corvale;
using namespace corvale::RunningRules;
using namespace testkit::rows;
using Group = RunningItem::Group;

namespace {


std::int64_t memoryOf(const std::vector<RunningItem>& items) {
    return std::accumulate(items.begin(), items.end(), std::int64_t{0},
                           [](std::int64_t sum, const RunningItem& item) { return sum + item.memory; });
}

}  // namespace

// A server started at a prompt (pid 6, typed into in a terminal) with one listening child.
TEST(RunningReach, APromptIsNeverATarget) {
    struct Case {
        const char* what;
        Proc prompt;
        bool isPrompt;        // the guard refuses it by itself
        std::string origin;   // the item is "started in" it, or in the terminal for a shell
    };
    const auto at = [](std::string path, std::vector<std::string> args) {
        return inGroup(typedInto(row(6, 5, std::move(path), std::move(args), term, "/home/u", 30)), 6);
    };
    const Case cases[] = {
        {"python3", at("/usr/bin/python3.11", {"python3"}), true, "python3.11"},
        {"python3 -q", at("/usr/bin/python3.11", {"python3", "-q"}), true, "python3.11"},
        {"python3 -i app.py", at("/usr/bin/python3.11", {"python3", "-i", "app.py"}), true, "python3.11"},
        {"node", at(node, {"node"}), true, "node"},
        {"node -r dotenv/config", at(node, {"node", "-r", "dotenv/config"}), true, "node"},
        {"php -a", at("/usr/bin/php8.2", {"php", "-a"}), true, "php8.2"},
        {"irb", at("/usr/bin/ruby3.1", {"/usr/bin/ruby3.1", "/usr/bin/irb"}), false, "irb"},
        {"ipython3", at("/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/ipython3"}), false, "ipython3"},
        {"jupyter-console", at("/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/jupyter-console"}), false,
         "jupyter-console"},
        {"xonsh, a shell known by its script",
         at("/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/xonsh"}), true, "XTerm"},
    };
    for (const auto& c : cases) {
        auto child = inGroup(python(10, 6, {"python3", "-m", "http.server", "8102"}), 6);
        const auto table = tableOf({systemdUser(), xterm, loginShell, c.prompt, child});
        EXPECT_EQ(isPrompt(c.prompt), c.isPrompt) << c.what;
        const auto item = server(10, {8102}, table);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(pidsOf(*item), (std::vector<std::int32_t>{10})) << c.what << ": the server alone";
        EXPECT_EQ(workersOf(*item), (std::vector<std::int32_t>{})) << c.what;
        EXPECT_EQ(item->group, Group::check) << c.what;
        EXPECT_EQ(item->origin, "started in " + c.origin) << c.what;
        EXPECT_EQ(item->stopElsewhere, std::nullopt) << c.what;

        // A child the prompt forked with node's channel is still no reason to stop the prompt.
        child.env["NODE_CHANNEL_FD"] = "3";
        child.path = c.prompt.path;
        EXPECT_EQ(pidsOf(*server(10, {8102}, tableOf({systemdUser(), xterm, loginShell, c.prompt, child}))),
                  (std::vector<std::int32_t>{10}))
            << c.what;
    }
    // Not prompts: a script, inline code, a module or a built-in server to run, or no terminal.
    const std::pair<std::string, std::vector<std::string>> running[] = {
        {"/usr/bin/python3.11", {"python3", "app.py"}}, {"/usr/bin/python3.11", {"python3", "-c", "x"}},
        {"/usr/bin/python3.11", {"python3", "-m", "http.server"}}, {node, {"node", "-e", "x"}},
        {"/usr/bin/php8.2", {"php", "-S", "127.0.0.1:7001"}}, {"/usr/bin/ruby3.1", {"ruby", "-run", "-e", "httpd"}},
    };
    for (const auto& [path, args] : running) EXPECT_FALSE(isPrompt(typedInto(row(6, 5, path, args)))) << args[1];
    EXPECT_FALSE(isPrompt(row(6, 5, "/usr/bin/python3.11", {"python3"}))) << "reading no terminal";
}

// Between the terminal's prompt and the server (pid 10): what runs it goes with it, anything else
// is its owner and stays.
TEST(RunningReach, OnlyARunnerOfTheServerGoesWithIt) {
    struct Case {
        const char* what;
        Proc above;                          // pid 6
        std::optional<std::string> owner;    // none: it is a runner, and the item is XTerm's
        Env serverEnv = {};                  // marks the runner left on the server
        std::vector<std::string> serverArgs = {};  // the server's command line, when it matters
    };
    const auto above = [](std::string path, std::vector<std::string> args) {
        return inGroup(row(6, 5, std::move(path), std::move(args), term, "/home/u/p", 20), 6);
    };
    const std::string python3 = "/usr/bin/python3.11";
    const Case cases[] = {
        {"npm run dev, as npm titles itself", above(node, {"npm run dev", "", ""}), std::nullopt},
        {"npm start", above(node, {"node", "/usr/bin/npm", "start"}), std::nullopt},
        {"npx vite", above(node, {"node", "/usr/bin/npx", "vite"}), std::nullopt},
        {"yarn dev", above(node, {"node", "/usr/share/yarn/bin/yarn.js", "dev"}), std::nullopt},
        {"pnpm dev", above(node, {"node", "/home/u/.local/share/pnpm/pnpm", "dev"}), std::nullopt},
        {"sh -c", above("/usr/bin/dash", {"sh", "-c", "vite"}), std::nullopt},
        {"make", above("/usr/bin/make", {"make", "dev"}), std::nullopt},
        {"cargo run", above("/home/u/.cargo/bin/cargo", {"cargo", "run"}), std::nullopt},
        {"go run", above("/usr/lib/go-1.19/bin/go", {"go", "run", "."}), std::nullopt},
        {"bundle exec", above("/usr/bin/ruby3.1", {"/usr/bin/ruby3.1", "/usr/bin/bundle", "exec", "rails", "s"}),
         std::nullopt},
        {"poetry run", above(python3, {"/usr/bin/python3", "/home/u/.local/bin/poetry", "run", "serve"}),
         std::nullopt},
        {"uv run", above("/home/u/.local/bin/uv", {"uv", "run", "app.py"}), std::nullopt},
        {"pipenv run", above(python3, {"/usr/bin/python3", "/usr/bin/pipenv", "run", "serve"}), std::nullopt},
        {"nodemon", above(node, {"node", "/home/u/p/node_modules/.bin/nodemon", "server.js"}), std::nullopt},
        {"timeout", above("/usr/bin/timeout", {"timeout", "9h", "node", "server.js"}), std::nullopt},
        {"flask's reloader", above(python3, {"/usr/bin/python3", "-m", "flask", "run"}), std::nullopt,
         {{"WERKZEUG_RUN_MAIN", "true"}}, {"/usr/bin/python3.11", "-m", "flask", "run"}},
        {"Django's reloader", above(python3, {"python3", "manage.py", "runserver"}), std::nullopt,
         {{"RUN_MAIN", "true"}}, {"/usr/bin/python3.11", "manage.py", "runserver"}},
        {"next dev, forking its server", above(node, {"node", "/home/u/p/node_modules/.bin/next", "dev"}),
         std::nullopt, {{"NODE_CHANNEL_FD", "3"}}},
        // Anything else is where it was started.
        {"a program of the user's", above(python3, {"python3", "run_all.py"}), "run_all.py"},
        {"a server of its own", above(node, {"node", "parent.js"}), "parent.js"},
        {"npm install", above(node, {"node", "/usr/bin/npm", "install"}), "npm"},
        {"cargo build", above("/home/u/.cargo/bin/cargo", {"cargo", "build"}), "cargo"},
        {"cargo with no subcommand", above("/home/u/.cargo/bin/cargo", {"cargo", "--locked"}), "cargo"},
        {"the same command without a reloader's mark (a fork)", above(python3, {"python3", "app.py"}), "app.py",
         {}, {"python3", "app.py"}},
        {"a reloader's mark on another command", above(python3, {"python3", "app.py"}), "app.py",
         {{"WERKZEUG_RUN_MAIN", "true"}}, {"python3", "other.py"}},
    };
    for (const auto& c : cases) {
        auto listener = inGroup(devServer(10, 6), 6);
        for (const auto& [name, value] : c.serverEnv) listener.env[name] = value;
        if (!c.serverArgs.empty()) {
            listener.path = c.above.path;
            listener.args = c.serverArgs;
        }
        EXPECT_EQ(runs(c.above, listener), !c.owner) << c.what;
        const auto item = server(10, {3000}, tableOf({systemdUser(), xterm, loginShell, c.above, listener}));
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->origin, "started in " + c.owner.value_or("XTerm")) << c.what;
        const std::vector<std::int32_t> targets = c.owner ? std::vector{10} : std::vector{6, 10};
        EXPECT_EQ(pidsOf(*item), targets) << c.what;
    }
}

// The command a tmux pane runs (pid 6, leading the pane's session) and the server it runs (pid 10):
// a script whose only live child is the server goes with it, as closing the pane would end it; one
// that runs something else too stays, and the item says where to stop it; a shell the user types
// into, or one with no script to run, never goes.
TEST(RunningReach, ATerminalsOwnScriptGoesWithTheServerWhenThatIsAllItRuns) {
    struct Case {
        const char* what;
        Proc command;
        std::vector<std::int32_t> targets;
        std::optional<std::string> elsewhere = std::nullopt;
        std::optional<Proc> other = std::nullopt;  // another child of the command, pid 11
    };
    const auto tmux = withPty(row(2, 900, "/usr/bin/tmux", {"tmux"}));
    const auto pane = [](Proc proc) { return onPty(leading(std::move(proc)), 3); };
    const auto sh = [&](std::vector<std::string> args) {
        return pane(row(6, 2, "/usr/bin/dash", std::move(args), term, "/p/site", 2));
    };
    const std::string loop = "while true; do python3 -m http.server 8556; sleep 0.5; done";
    const Case cases[] = {
        {"sh -c, a loop", sh({"sh", "-c", loop}), {6, 10}},
        {"sh serve.sh", sh({"sh", "serve.sh"}), {6, 10}},
        {"sh -c, a loop beside another program", sh({"sh", "-c", "tail -f log & " + loop}), {10},
         "Stop can't end it safely: stop it in tmux.",
         onPty(inGroup(row(11, 6, "/usr/bin/tail", {"tail", "-f", "log"}, term, "/p/site", 1), 6), 3)},
        {"an interactive bash", pane(typedInto(bash(6, 2, term))), {10}},
        {"a shell with no script, reading a pipe", sh({"sh"}), {10}},
    };
    for (const auto& c : cases) {
        const auto served = onPty(inGroup(python(10, 6, {"python3", "-m", "http.server", "8556"}), 6), 3);
        auto table = tableOf({systemdUser(), tmux, c.command, served});
        if (c.other) table[11] = *c.other;
        const auto item = server(10, {8556}, table);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->origin, "started in tmux") << c.what;
        EXPECT_EQ(pidsOf(*item), c.targets) << c.what;
        EXPECT_EQ(workersOf(*item), (std::vector<std::int32_t>{})) << c.what;
        EXPECT_EQ(item->stopElsewhere, c.elsewhere) << c.what;
        EXPECT_EQ(item->memory, c.targets.size() == 2 ? 2 + 10 : 10) << c.what << ": what is signalled";
    }
}

// `npm run watch` at a tmux pane's prompt with "watch": "nodemon server.js 3300": npm, its sh -c,
// nodemon and the server go, and what the server started after them.
TEST(RunningReach, AStopReachesEveryRunnerOnTheChainAndWhatTheServerStarted) {
    const auto tmux = withPty(row(2, 900, "/usr/bin/tmux", {"tmux"}));
    const auto in = [](Proc proc) { return inGroup(std::move(proc), 6); };
    const auto table = tableOf({
        systemdUser(), tmux, leading(typedInto(bash(5, 2))),
        in(row(6, 5, node, {"npm run watch", "", ""}, term, "/p/api", 60)),
        in(row(7, 6, "/usr/bin/dash", {"sh", "-c", "nodemon server.js 3300"}, term, "/p/api", 2)),
        in(row(8, 7, node, {"node", "/p/api/node_modules/.bin/nodemon", "server.js", "3300"}, term, "/p/api", 40)),
        in(row(10, 8, node, {"node", "server.js", "3300"}, {{"NODE_CHANNEL_FD", "3"}}, "/p/api", 50)),
        in(row(11, 10, node, {"node", "/p/api/node_modules/.bin/tsc", "--watch"}, term, "/p/api", 90)),
    });
    const auto items = servers({{10, 3300, 1}}, table);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "server.js 3300 \u00b7 port 3300");
    EXPECT_EQ(items[0].origin, "started in tmux");
    EXPECT_EQ(items[0].id, "server-6-1700000006");
    EXPECT_EQ(pidsOf(items[0]), (std::vector<std::int32_t>{6, 7, 8, 10})) << "npm, sh, nodemon and the server";
    EXPECT_EQ(workersOf(items[0]), (std::vector<std::int32_t>{11})) << "tsc --watch, once they have ended";
    EXPECT_EQ(items[0].memory, 60 + 2 + 40 + 50 + 90) << "what is signalled";
    EXPECT_EQ(items[0].stopElsewhere, std::nullopt);
}

// parent.js on 3500 started `node server.js 3501`; a kernel and a terminal below a server are
// theirs, never the server's.
TEST(RunningReach, AChildListeningOnAnotherPortIsTheItemsOtherItemsAreNot) {
    const auto in = [](Proc proc) { return inGroup(std::move(proc), 6); };
    auto table = tableOf({
        systemdUser(), xterm, loginShell,
        in(row(6, 5, node, {"node", "parent.js", "3500"}, term, "/p/two", 40)),
        in(row(7, 6, "/usr/bin/dash", {"sh", "-c", "node server.js 3501"}, term, "/p/two", 2)),
        in(row(8, 7, node, {"node", "server.js", "3501"}, term, "/p/two", 30)),
        in(row(9, 6, "/usr/bin/python3.11", {"python3", "-m", "ipykernel_launcher", "-f", "/r/kernel-1.json"}, term,
               "/p/two", 70)),
        in(withPty(row(12, 6, node, {"node", "webterm.js"}, term, "/p/two", 25))),
        in(row(13, 12, "/usr/bin/bash", {"bash"}, term, "/p/two", 5)),
    });
    const auto items = servers({{6, 3500, 1}, {8, 3501, 2}, {9, 41001, 3}, {9, 41002, 4}}, table);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "parent.js 3500 \u00b7 port 3500, 3501");
    EXPECT_EQ(pidsOf(items[0]), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(workersOf(items[0]), (std::vector<std::int32_t>{7, 8})) << "neither the kernel nor the terminal";
    EXPECT_EQ(items[0].memory, 40 + 2 + 30);
    EXPECT_EQ(items[1].title, "ipykernel_launcher \u00b7 port 41001, 41002");
    EXPECT_EQ(items[1].origin, "started in parent.js");
    EXPECT_EQ(items[1].memory, 70);

    // Two servers each other's parent (a table read while pids were reused) join nothing.
    const auto loop = tableOf({row(6, 7, node, {"node", "a.js"}, term, "/p", 1),
                               row(7, 6, node, {"node", "b.js"}, term, "/p", 1)});
    EXPECT_EQ(servers({{6, 3500, 1}, {7, 3501, 2}}, loop).size(), 2u);
}

// A kernel that a notebook server started is the notebook's live session: no tick, and it says
// where to stop it.
TEST(RunningReach, AKernelIsItsNotebooksAndHasNoTick) {
    const std::vector<int> kernelPorts{55127, 40001, 52347, 40003, 40002};
    const auto kernel = [](std::int32_t ppid) {
        return row(6, ppid, "/usr/bin/python3.11",
                   {"/usr/bin/python3", "-m", "ipykernel_launcher", "-f",
                    "/home/u/.local/share/jupyter/runtime/kernel-0a1b2c.json"},
                   term, "/home/u/nb", 70);
    };
    const auto listening = [&](std::vector<Listening> more) {
        for (const int port : kernelPorts) more.push_back({6, port, 0});
        return more;
    };
    EXPECT_TRUE(isKernel(kernel(4)));
    EXPECT_TRUE(isKernel(row(6, 4, "/usr/bin/R", {"R", "--slave", "-e", "IRkernel::main()", "--args",
                                                  "/run/user/1000/jupyter/kernel-9.json"})));
    EXPECT_TRUE(isKernel(row(6, 4, "/usr/bin/evcxr_jupyter", {"evcxr_jupyter", "--control_file=/r/kernel-7.json"})));
    EXPECT_FALSE(isKernel(row(6, 4, "/usr/bin/python3.11", {"python3", "app.py", "--config", "/r/kernels.json"})));

    // Jupyter Notebook, an application by its desktop entry.
    auto notebook = python(4, 900, {"/usr/bin/python3", "/usr/bin/jupyter-notebook"}, "/usr/bin/jupyter-notebook");
    const AppNames names{{"/usr/bin/jupyter-notebook", "Jupyter Notebook"}};
    auto items = servers(listening({{4, 8888, 0}}), tableOf({systemdUser(), notebook, kernel(4)}), names);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "ipykernel_launcher \u00b7 port 40001, 40002, 40003, 52347, 55127");
    EXPECT_EQ(items[0].origin, "started in Jupyter Notebook");
    EXPECT_EQ(items[0].stopElsewhere, "Stop it in Jupyter Notebook.");

    // JupyterLab installed by pip, itself a listed server: the kernel stays apart from it, and
    // JupyterLab, holding it, is stopped where it runs.
    const auto lab = inGroup(row(4, 5, "/usr/bin/python3.11", {"/usr/bin/python3", "/home/u/.local/bin/jupyter-lab"},
                                 term, "/home/u/nb", 100),
                             4);
    items = servers(listening({{4, 8888, 0}}), tableOf({systemdUser(), xterm, loginShell, lab, kernel(4)}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "jupyter-lab \u00b7 port 8888");
    EXPECT_EQ(workersOf(items[0]), (std::vector<std::int32_t>{}));
    EXPECT_EQ(items[0].memory, 100);
    EXPECT_EQ(items[0].stopElsewhere, "Stop can't end it safely: stop it in XTerm.");
    EXPECT_EQ(items[1].stopElsewhere, "Stop it in jupyter-lab.");
    EXPECT_EQ(items[1].memory, 70);
}

// `pm2 start server.js --name api -- 3400; pm2 start cluster.js -i 2 --name clus -- 3401`: the
// daemon listens for its cluster; none of it is stopped but with pm2, and nothing is counted twice.
TEST(RunningReach, AProcessManagerAndItsAppsAreStoppedWithItsOwnCommand) {
    const auto daemon = leading(row(20, 900, node, {"PM2 v5.3.0: God Daemon (/home/u/.pm2)", "", ""}, term,
                                    "/home/u", 60));
    const auto api = row(21, 20, node, {"node", "/srv/api/server.js", "3400"},
                         {{"NODE_CHANNEL_FD", "3"}, {"TERM", "x"}}, "/srv/api", 51);
    const auto worker = [](std::int32_t pid) {
        return row(pid, 20, node, {"node", "/srv/clus/cluster.js", "3401"}, term, "/srv/clus", 40);
    };
    const auto table = tableOf({systemdUser(), daemon, api, worker(22), worker(23)});
    EXPECT_EQ(processManager(daemon), "pm2");
    const auto items = servers({{20, 3401, 5}, {21, 3400, 6}}, table);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "PM2 \u00b7 port 3401");
    EXPECT_EQ(items[0].stopElsewhere, "Stop it with pm2.");
    EXPECT_EQ(items[0].memory, 60 + 40 + 40) << "the daemon and its cluster's workers";
    EXPECT_EQ(items[1].title, "server.js 3400 \u00b7 port 3400");
    EXPECT_EQ(items[1].origin, "started in PM2");
    EXPECT_EQ(items[1].stopElsewhere, "Stop it with pm2.");
    EXPECT_EQ(pidsOf(items[1]), (std::vector<std::int32_t>{21})) << "never the daemon";
    EXPECT_EQ(items[1].memory, 51);
    EXPECT_EQ(memoryOf(items), 60 + 51 + 40 + 40);

    // supervisord, run by python3, and a program it keeps.
    const auto supervisord =
        leading(python(30, 900, {"/usr/bin/python3", "/usr/bin/supervisord", "-n", "-c", "s.conf"}));
    const auto kept = server(31, {8000}, tableOf({systemdUser(), supervisord,
                                                  python(31, 30, {"python3", "-m", "http.server", "8000"})}));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->origin, "started in supervisord");
    EXPECT_EQ(kept->stopElsewhere, "Stop it with supervisorctl.");
    EXPECT_EQ(processManager(row(1, 0, node, {"node", "/usr/lib/node_modules/forever/bin/monitor", "app.js"})),
              "forever");
    EXPECT_EQ(processManager(python(1, 0, {"python3", "/usr/bin/circusd", "circus.ini"})), "circusctl");
}

// Below systemd --user, whoever started it gone: "left running" only when its session's leader
// has ended too. TERM and SHLVL only say a terminal may have been near.
TEST(RunningReach, LeftRunningNeedsEvidenceThatItsStarterIsGone) {
    struct Case {
        const char* what;
        std::vector<Proc> rows;  // the server is pid 10
        std::optional<Group> group;  // none: not listed
        std::optional<std::string> origin = std::nullopt;
    };
    const auto radicale = [](Env env = {{"TERM", "linux"}, {"SHLVL", "1"}}) {
        auto proc = python(10, 900, {"/usr/bin/python3", "/usr/bin/radicale", "--server-hosts", "127.0.0.1:5231"});
        proc.env = std::move(env);
        proc.sid = 50;  // a session whose leader has ended
        return proc;
    };
    const auto withLeader = [](Proc proc) {
        proc.sessionLeaderRuns = true;
        return proc;
    };
    const Case cases[] = {
        {"its session's leader has ended", {radicale()}, Group::leftRunning},
        {"a session of its own (setsid -f env TERM=linux SHLVL=1 radicale)", {leading(radicale())}, Group::check},
        {"a debug adapter that made a session of its own",
         {leading(python(10, 900, {"/usr/bin/python3", "/usr/lib/python3/dist-packages/debugpy/adapter",
                                   "--for-server", "40211", "--port", "5679"}))},
         Group::check},
        {"its session's leader runs, another user's", {withLeader(radicale())}, Group::check},
        {"its session's leader runs, the user's own", {radicale(), leading(bash(50, 900))}, Group::check,
         "started in bash"},
        {"a leader that is a coding agent", {radicale(), leading(row(50, 900, "/usr/local/bin/claude"))}, std::nullopt},
        {"nothing says a terminal was near", {radicale({})}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto table = tableOf({systemdUser()});
        for (const auto& proc : c.rows) table[proc.pid] = proc;
        const auto item = server(10, {5231}, table);
        ASSERT_EQ(item.has_value(), c.group.has_value()) << c.what;
        if (!item) continue;
        EXPECT_EQ(item->group, *c.group) << c.what;
        EXPECT_EQ(item->origin, c.origin) << c.what;
        EXPECT_EQ(item->stopElsewhere, std::nullopt) << c.what;
    }
}

TEST(RunningReach, ASelfGivenNameIsTitledByItsFirstWord) {
    const std::pair<Proc, std::string> titled[] = {
        {row(10, 1, "/usr/bin/ruby3.1", {"puma 5.6.5 (tcp://127.0.0.1:9292) [rubyapp]"}), "puma"},
        {row(10, 1, "/usr/bin/ruby3.1", {"puma 5.6.5 (tcp://localhost:9293) [rubyapp]", "", ""}), "puma"},
        {row(10, 1, "/usr/bin/ruby3.1", {"puma: cluster worker 0: 4242 [rubyapp]"}), "puma"},
        {row(10, 1, node, {"PM2 v5.3.0: God Daemon (/home/u/.pm2)"}), "PM2"},
        {row(10, 1, node, {"http-server", "", ""}), "http-server"},
    };
    for (const auto& [proc, title] : titled) EXPECT_EQ(label(proc), title) << proc.args.front();
    EXPECT_EQ(selfTitle(row(10, 1, "/opt/My App/app", {"/opt/My App/app"})), std::nullopt) << "a path with blanks";
    EXPECT_EQ(selfTitle(row(10, 1, node, {"node", "server.js"})), std::nullopt);
    EXPECT_EQ(commandWords(row(10, 1, node, {"npm run dev", "", ""})), (std::vector<std::string>{"npm", "run", "dev"}));

    // puma -w 2: the master and its workers on one socket.
    const auto master = leading(row(20, 900, "/usr/bin/ruby3.1", {"puma 5.6.5 (tcp://127.0.0.1:9292) [rubyapp]"}, term,
                                    "/home/u/rubyapp", 30));
    const auto worker = [](std::int32_t pid) {
        return row(pid, 20, "/usr/bin/ruby3.1", {"puma: cluster worker 0: 20 [rubyapp]"}, term, "/home/u/rubyapp", 20);
    };
    const auto items = servers({{20, 9292, 7}, {21, 9292, 7}, {22, 9292, 7}},
                               tableOf({systemdUser(), master, worker(21), worker(22)}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "puma \u00b7 port 9292");
    EXPECT_EQ(items[0].memory, 70);
}

// syncthing unpacked into ~/Applications and run from there, as its own menu entry would.
TEST(RunningReach, AProgramInAnApplicationFolderIsAnApplication) {
    const auto folder = (homeFolder() / "Applications/syncthing-linux-amd64-v1.19.2").string();
    const auto monitor = row(20, 900, folder + "/syncthing", {folder + "/syncthing", "serve"}, term, folder, 30);
    const auto serving = row(21, 20, folder + "/syncthing", {folder + "/syncthing", "serve", "--no-restart"}, term,
                             folder, 60);
    EXPECT_EQ(appName(serving.path), "syncthing-linux-amd64-v1.19.2");
    EXPECT_EQ(appName((homeFolder() / ".local/opt/tool/bin/tool").string()), "tool");
    EXPECT_EQ(appName((homeFolder() / "Applications/node-v20/bin/node").string()), std::nullopt)
        << "a runtime there runs the user's code";
    const auto table = tableOf({systemdUser(), monitor, serving});
    EXPECT_TRUE(servers({{21, 8384, 1}, {21, 38945, 2}}, table).empty());

    auto script = python(10, 900, {"python3", "tool.py"}, (homeFolder() / ".local/opt/tool/tool.py").string());
    EXPECT_FALSE(server(10, {8000}, tableOf({systemdUser(), script}))) << "by the script it runs";
}
