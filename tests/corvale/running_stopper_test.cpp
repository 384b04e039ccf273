#include "corvale/running_stopper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "child_process.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"
#include "pty_terminal.h"
#include "corvale/running_rules.h"
#include "running/signal_guard.h"

using namespace corvale;
using namespace corvale::RunningStopper;
using testkit::FakeTools;
using testkit::TestChild;
using Calls = std::vector<std::vector<std::string>>;

namespace {

constexpr Patience quick{25, 0.02};

const std::vector<std::string> psArgs{"ps", "--no-trunc", "--format", "{{json .}}"};
const std::vector<std::string> statsArgs{"stats", "--no-stream", "--format", "{{.ID}}\t{{.MemUsage}}"};
const std::vector<std::string> idsArgs{"ps", "-q", "--no-trunc"};
const std::vector<std::string> simctlArgs{"simctl", "list", "devices", "booted", "-j"};

RunningItem processItem(std::vector<ProcessMark> marks) {
    RunningItem item;
    item.id = "server-test";
    item.title = "test";
    item.target = RunningItem::Target::processes(std::move(marks));
    return item;
}

RunningItem containerItem(const std::string& id) {
    RunningItem item;
    item.id = "container-" + id;
    item.kind = RunningItem::Kind::container;
    item.title = id + " container";
    item.target = RunningItem::Target::container(id);
    return item;
}

RunningItem simulatorItem(const std::string& udid) {
    RunningItem item;
    item.id = "simulator-" + udid;
    item.kind = RunningItem::Kind::simulator;
    item.title = "Simulator " + udid;
    item.target = RunningItem::Target::simulator(udid);
    return item;
}

// A shell that ignores SIGTERM (and so do the sleeps it starts); returns once it does.
struct Stubborn {
    Stubborn()
        : child({"/bin/sh", "-c", "trap '' TERM; echo ready > \"$0\"; while :; do sleep 0.05; done",
                 (dir / "ready").string()}) {
        if (testkit::awaitFile(dir / "ready") != "ready") throw std::runtime_error("the shell did not start");
    }
    testkit::TempDir dir;
    TestChild child;
};

volatile sig_atomic_t termsReceived = 0;

}  // namespace

TEST(RunningStopperProcesses, ACooperativeProcessStopsAtOnce) {
    const TestChild child({"/bin/sleep", "30"});
    const auto item = processItem({child.mark()});
    EXPECT_EQ(stop(item, item, quick), std::nullopt);
    EXPECT_TRUE(child.waitForExit(20));
}

TEST(RunningStopperProcesses, OneThatIgnoresTermGetsTheProblem) {
    const Stubborn stubborn;
    const auto& child = stubborn.child;
    const auto item = processItem({child.mark()});
    EXPECT_EQ(stop(item, item, {5, 0.02}), processKeptRunning);
    EXPECT_TRUE(child.running());
}

TEST(RunningStopperProcesses, AShellThatSurvivesKeepsTheItemRunningThoughTheServerEnded) {
    const Stubborn stubborn;
    const auto& shell = stubborn.child;
    const TestChild server({"/bin/sleep", "30"});
    const auto item = processItem({shell.mark(), server.mark()});
    EXPECT_EQ(stop(item, item, {5, 0.02}), processKeptRunning);
    EXPECT_TRUE(server.waitForExit(20));
    EXPECT_TRUE(shell.running());
}

TEST(RunningStopperProcesses, AnotherIncarnationIsNeverSignalled) {
    const TestChild child({"/bin/sleep", "30"});
    const auto started = child.started();
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const double off : {-5.0, -0.5, -tick, tick, 0.5, 1.0, 3600.0}) {
        const auto item = processItem({{child.pid(), started + off}});
        EXPECT_EQ(stop(item, item, quick), std::nullopt) << "gone as far as the mark goes: " << off;
    }
    EXPECT_TRUE(child.running());
}

TEST(RunningStopperProcesses, WhatTheFreshLookSaysToStopElsewhereIsLeftAlone) {
    const TestChild child({"/bin/sleep", "30"});
    const auto item = processItem({child.mark()});
    auto fresh = item;
    fresh.stopElsewhere = "Stop it with pm2.";
    EXPECT_EQ(stop(item, fresh, quick), "Stop it with pm2.");
    EXPECT_TRUE(child.running());
}

TEST(RunningStopperProcesses, AnEndedProcessHasNoProblem) {
    const TestChild child({"/bin/sleep", "30"});
    const auto mark = child.mark();
    ASSERT_TRUE(child.end());
    const auto item = processItem({mark});
    EXPECT_EQ(stop(item, item, quick), std::nullopt);
}

TEST(RunningStopperProcesses, ItsOwnProcessIsRefused) {
    struct sigaction counting {}, previous{};
    counting.sa_handler = [](int) { termsReceived = termsReceived + 1; };
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &counting, &previous), 0);
    const auto self = ProcessTable::read(::getpid(), ::getuid());
    ASSERT_TRUE(self);
    const auto item = processItem({{self->pid, self->started}});
    EXPECT_EQ(stop(item, item, {3, 0.02}), processKeptRunning);
    ::sigaction(SIGTERM, &previous, nullptr);
    EXPECT_EQ(termsReceived, 0);
}

TEST(RunningStopperProcesses, AnotherUsersProcessIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
    const TestChild other({"/bin/sleep", "30"}, {}, "/", 65534);
    const auto row = ProcessTable::read(other.pid(), 65534);
    ASSERT_TRUE(row);
    const auto item = processItem({{other.pid(), row->started}});
    EXPECT_EQ(stop(item, item, quick), processKeptRunning);
    EXPECT_TRUE(other.running());
}

TEST(RunningStopperProcesses, OneHoldingAPseudoTerminalMasterIsRefused) {
    testkit::TempDir dir;
    const TestChild terminal({"/usr/bin/python3", "-c",
                              "import os, sys, time\n"
                              "master, slave = os.openpty()\n"
                              "open(sys.argv[1], 'w').write('ready\\n')\n"
                              "time.sleep(60)\n",
                              (dir / "ready").string()});
    ASSERT_EQ(testkit::awaitFile(dir / "ready"), "ready");
    const auto item = processItem({terminal.mark()});
    EXPECT_EQ(stop(item, item, quick), processKeptRunning);
    EXPECT_TRUE(terminal.running());
}

TEST(RunningStopperProcesses, ASessionLeaderIsRefusedUnlessItIsALoneDaemon) {
    testkit::TempDir dir;
    const testkit::PtyTerminal pyterm(dir, {"/bin/sh", "-c", "echo port 1; sleep 60; exit 0"});
    ASSERT_EQ(pyterm.ports(1).size(), 1u);
    std::optional<ProcessMark> shell;
    for (const auto& [pid, row] : ProcessTable::current()) {
        if (row.ppid == pyterm.terminal().pid()) shell = ProcessMark{pid, row.started};
    }
    ASSERT_TRUE(shell);
    EXPECT_EQ(stop(processItem({*shell}), processItem({*shell}), quick), processKeptRunning);
    EXPECT_TRUE(shell->isLive());

    // A daemon: a session of its own, no terminal, no children.
    const TestChild parent({"/usr/bin/python3", "-c",
                            "import os, sys, time\n"
                            "pid = os.fork()\n"
                            "if pid == 0:\n"
                            "    os.setsid()\n"
                            "    open(sys.argv[1], 'w').write(f'{os.getpid()}\\n')\n"
                            "    time.sleep(60)\n"
                            "    os._exit(0)\n"
                            "os.waitpid(pid, 0)\n"
                            "time.sleep(60)\n",
                            (dir / "daemon").string()});
    const auto pidText = testkit::awaitFile(dir / "daemon");
    ASSERT_FALSE(pidText.empty());
    const auto daemon = ProcessTable::read(std::stoi(pidText), ::getuid());
    ASSERT_TRUE(daemon && daemon->leadsSession());
    const ProcessMark mark{daemon->pid, daemon->started};
    const auto problem = stop(processItem({mark}), processItem({mark}), quick);
    if (mark.isLive()) ::kill(mark.pid, SIGKILL);
    EXPECT_EQ(problem, std::nullopt);
}

TEST(RunningStopperGuard, NeverAllowsTheProtectedProcesses) {
    SignalGuard guard;
    guard.self = 500;
    guard.ancestors = {400, 300};
    guard.uid = 1000;
    const auto facts = [](std::int32_t pid, std::string path, uid_t saved = 1000, std::string program = "node",
                          bool holdsPtyMaster = false) {
        return ProcessFacts{pid, {1000, 1000, saved}, std::move(path), std::move(program), holdsPtyMaster};
    };
    // A session leader; `children`: none, "own" (its workers, the same executable), "other" (another
    // executable, the stopped item's) or "outside" (another, none of the item's).
    const auto leader = [&](std::string path, bool hasTerminal, std::string_view children = "none") {
        auto f = facts(700, path, 1000, std::string(RunningRules::lastComponent(path)));
        f.leadsSession = true;
        f.hasTerminal = hasTerminal;
        f.hasChildren = children != "none";
        f.hasOtherChildren = children == "other" || children == "outside";
        f.hasOutsideChildren = children == "outside";
        return f;
    };
    const auto with = [&](ProcessFacts f, bool ProcessFacts::*fact) {
        f.*fact = true;
        return f;
    };
    const std::pair<const char*, ProcessFacts> allowed[] = {
        {"a server", facts(700, "/usr/bin/node")},
        {"a shell wrapping it", facts(700, "/usr/bin/bash", 1000, "bash")},
        {"a server that made itself a daemon", leader("/usr/bin/node", false)},
        {"a daemon with only its workers", leader("/usr/bin/python3.11", false, "own")},
        {"a terminal's command (not a shell)", leader("/usr/bin/python3.11", true)},
        {"a terminal's command with its workers", leader("/usr/bin/python3.11", true, "own")},
        {"a lone shell with no terminal", leader("/usr/bin/dash", false)},
        {"a terminal's own script running the item alone",
         with(leader("/usr/bin/dash", true, "other"), &ProcessFacts::scriptShell)},
    };
    for (const auto& [what, f] : allowed) EXPECT_TRUE(guard.allows(f)) << what;
    const std::pair<const char*, ProcessFacts> refused[] = {
        {"pid 1", facts(1, "/usr/bin/node")},
        {"pid 0", facts(0, "/usr/bin/node")},
        {"a negative pid", facts(-700, "/usr/bin/node")},
        {"itself", facts(500, "/usr/bin/node")},
        {"an ancestor", facts(300, "/usr/bin/bash")},
        {"another user's saved uid", facts(700, "/usr/bin/node", 0)},
        {"an unknown executable", facts(700, "")},
        {"the user's systemd", facts(700, "/usr/lib/systemd/systemd")},
        {"a system folder", facts(700, "/usr/libexec/gvfsd")},
        {"the bus", facts(700, "/usr/bin/dbus-daemon")},
        {"the display server", facts(700, "/usr/lib/xorg/Xorg")},
        {"the compositor", facts(700, "/usr/bin/gnome-shell")},
        {"sshd", facts(700, "/usr/sbin/sshd")},
        {"a window manager", facts(700, "/home/u/bin/i3", 1000, "i3")},
        {"another window manager", facts(700, "/usr/bin/openbox", 1000, "openbox")},
        {"a rebuilt xmonad", facts(700, "/home/u/.cache/xmonad/xmonad-x86_64-linux", 1000, "xmonad-x86_64-linux")},
        {"a window manager run by an interpreter", facts(700, "/usr/bin/python3.11", 1000, "qtile")},
        {"the session manager", facts(700, "/usr/bin/xfce4-session", 1000, "xfce4-session")},
        {"a terminal (holds a pseudo-terminal master)", facts(700, "/usr/bin/python3.11", 1000, "terminator", true)},
        {"a terminal's shell", leader("/usr/bin/bash", true)},
        {"a session script", leader("/usr/bin/dash", false, "own")},
        {"a session script running the item alone",
         with(leader("/usr/bin/dash", false, "other"), &ProcessFacts::scriptShell)},
        {"a terminal's own script running another program too",
         with(leader("/usr/bin/dash", true, "outside"), &ProcessFacts::scriptShell)},
        {"a terminal's shell running the item alone", leader("/usr/bin/bash", true, "other")},
        {"a daemon with a child of another program", leader("/usr/bin/node", false, "other")},
        {"a terminal's command with a child of another program", leader("/usr/bin/node", true, "other")},
        {"a client of the display", with(facts(700, "/usr/bin/python3.11", 1000, "idlelib"), &ProcessFacts::displayClient)},
        {"a shell the user types into", with(facts(700, "/usr/bin/bash", 1000, "bash"), &ProcessFacts::prompt)},
        {"a python prompt", with(facts(700, "/usr/bin/python3.11", 1000, "python3.11"), &ProcessFacts::prompt)},
    };
    for (const auto& [what, f] : refused) EXPECT_FALSE(guard.allows(f)) << what;

    const auto current = SignalGuard::current();
    EXPECT_EQ(current.self, ::getpid());
    EXPECT_TRUE(current.ancestors.contains(::getppid()));
}

TEST(RunningStopperItems, AnEmptyListStillLooksOnce) {
    FakeTools fakes;
    fakes.answer("docker", psArgs, "");
    fakes.answer("xcrun", simctlArgs, R"({"devices": {}})");
    int progressCalls = 0;
    EXPECT_TRUE(stop({}, [&](int, const RunningItem&) { ++progressCalls; }).empty());
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(fakes.calls("docker"), Calls{psArgs});
    EXPECT_EQ(fakes.calls("xcrun"), Calls{simctlArgs});
}

TEST(RunningStopperItems, ContainersBySimulatorsAndProgressInOrder) {
    FakeTools fakes;
    fakes.answer("docker", psArgs,
                 R"({"ID":"c1","Names":"web","Labels":"","CreatedAt":""})"
                 "\n"
                 R"({"ID":"c2","Names":"db","Labels":"","CreatedAt":""})"
                 "\n");
    fakes.answer("docker", statsArgs, "");
    fakes.answer("docker", {"stop", "c1"}, "c1\n");
    fakes.answer("docker", {"stop", "c2"}, "", 1, "Error response from daemon");
    fakes.answer("docker", idsArgs, "c4\n");
    fakes.answer("xcrun", simctlArgs,
                 R"({"devices": {"r": [{"name": "A", "udid": "U1", "state": "Booted"},
                                       {"name": "B", "udid": "U2", "state": "Booted"},
                                       {"name": "C", "udid": "U3", "state": "Booted"}]}})");
    fakes.answer("xcrun", {"simctl", "shutdown", "U1"}, "");
    fakes.answer("xcrun", {"simctl", "shutdown", "U2"}, "", 149,
                 "Unable to shutdown device in current state: Shutdown");
    fakes.answer("xcrun", {"simctl", "shutdown", "U3"}, "", 1, "Timed out");

    const std::vector<RunningItem> items{containerItem("c1"), containerItem("c2"), containerItem("c3"),
                                         containerItem("c4"), simulatorItem("U1"), simulatorItem("U2"),
                                         simulatorItem("U3")};
    std::vector<int> indices;
    std::vector<std::size_t> stopsBefore;
    const auto outcomes = stop(items, [&](int index, const RunningItem& item) {
        EXPECT_EQ(item, items[static_cast<std::size_t>(index)]);
        indices.push_back(index);
        stopsBefore.push_back(fakes.calls("docker").size() + fakes.calls("xcrun").size());
    });
    ASSERT_EQ(outcomes.size(), items.size());
    const std::optional<std::string> expected[] = {
        std::nullopt, containerKeptRunning, std::nullopt, usingAgain, std::nullopt, std::nullopt, simulatorKeptRunning,
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(outcomes[i].item, items[i]);
        EXPECT_EQ(outcomes[i].problem, expected[i]) << items[i].id;
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(std::is_sorted(stopsBefore.begin(), stopsBefore.end()));
    EXPECT_LT(stopsBefore[0], stopsBefore[1]) << "progress comes before the item is touched";
    const auto dockerCalls = fakes.calls("docker");
    EXPECT_EQ(std::count(dockerCalls.begin(), dockerCalls.end(), std::vector<std::string>{"stop", "c3"}), 0)
        << "a container that is gone gets no command";
    EXPECT_EQ(std::count(dockerCalls.begin(), dockerCalls.end(), std::vector<std::string>{"stop", "c4"}), 0);
}

TEST(RunningStopperItems, OptionLikeIdsNeverReachATool) {
    FakeTools fakes;
    fakes.fallback("docker", "");
    fakes.fallback("xcrun", "");
    EXPECT_EQ(stop(containerItem("-x"), containerItem("--help"), quick), containerKeptRunning);
    EXPECT_EQ(stop(simulatorItem("-x"), simulatorItem("-x"), quick), simulatorKeptRunning);
    EXPECT_EQ(stop(containerItem("c"), containerItem(""), quick), containerKeptRunning);
    EXPECT_TRUE(fakes.calls("docker").empty());
    EXPECT_TRUE(fakes.calls("xcrun").empty());
}

TEST(RunningStopperItems, AServerListedUnderAnotherIdIsLeftAlone) {
    const TestChild child({"/bin/sleep", "30"});
    auto item = processItem({child.mark()});
    item.id = "server-0-0";
    const auto outcomes = stop({item}, nullptr, quick);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].problem, usingAgain);
    EXPECT_TRUE(child.running());

    const TestChild ended({"/bin/sleep", "30"});
    auto gone = processItem({ended.mark()});
    ASSERT_TRUE(ended.end());
    EXPECT_EQ(stop(gone, std::nullopt, quick), std::nullopt);
}
