// Real programs in a terminal of the test's own: what a look makes of them and what a stop does.
// Every server listens on this machine's loopback address only.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "corvale/running_rules.h"
#include "corvale/running_scanner.h"
#include "corvale/running_stopper.h"
#include "kit/temp_dir.h"
#include "process_probe.h"
#include "pty_terminal.h"
#include "running_look.h"

using namespace corvale;
using testkit::PtyTerminal;
using testkit::scanServers;
using testkit::TempDir;
using testkit::TestChild;
using testkit::withTitle;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> shell{"/bin/bash", "--norc", "--noprofile", "-i"};

// A script that listens on a loopback port and writes the port to the file its first argument
// names, after running `prelude`.
fs::path portServer(const TempDir& dir, const std::string& prelude = "") {
    return dir.file("srv.py", "import ctypes, os, socket, sys, time\n" + prelude +
                                  "s = socket.socket()\ns.bind(('127.0.0.1', 0))\ns.listen()\n"
                                  "with open(sys.argv[1] + '.tmp', 'w') as out:\n"
                                  "    out.write(f'{s.getsockname()[1]}\\n')\n"
                                  "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                                  "time.sleep(600)\n");
}

std::string titled(const std::string& name, int port) {
    return name + " \u00b7 port " + std::to_string(port);
}

// A loopback port free at the time of asking, for a server that must come back on the same one.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

bool listensOn(int port) {
    const auto found = RunningScanner::listeners();
    return std::any_of(found.begin(), found.end(),
                       [&](const RunningScanner::Listener& l) { return l.port == port; });
}

// The first process of the user's whose row satisfies `matches`, waiting up to 20 s for one.
std::optional<Proc> awaitProcess(const std::function<bool(const Proc&)>& matches) {
    std::optional<Proc> found;
    for (int tries = 0; tries < 200 && !found; ++tries) {
        if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& [pid, row] : ProcessTable::current()) {
            if (matches(row)) found = row;
        }
    }
    return found;
}

// Kills the processes a test started that left their terminal, once the test ends.
struct Reaper {
    ~Reaper() {
        for (const auto& mark : marks) {
            if (mark.isLive()) ::kill(mark.pid, SIGKILL);
        }
    }
    std::vector<ProcessMark> marks;
};

}  // namespace

// `irb`, then a server in a thread of it: irb is a prompt whatever it calls itself, its line has no
// tick, and Stop leaves it answering with what the user made in it.
TEST(RunningPrograms, AServerInIrbLeavesIrbAnswering) {
    if (!fs::exists("/usr/bin/irb")) GTEST_SKIP() << "ruby is not installed";
    TempDir dir;
    const PtyTerminal pyterm(
        dir, shell, {"irb"},
        {"PATH=/usr/bin:/bin", "TERM=xterm", "PS1=$ ", "HOME=" + dir.path().string()});
    const auto atPrompt = [](const Proc& row) {
        return !row.args.empty() && row.args[0] == "irb" && row.readsKeys;
    };
    const auto irb = awaitProcess(atPrompt);
    ASSERT_TRUE(irb) << "irb never waited at its prompt";
    pyterm.type(
        "require 'socket'; s = TCPServer.new('127.0.0.1', 0); Thread.new { loop { s.accept.close } "
        "}; "
        "answer = 42; puts \"port #{s.addr[1]}\"");
    const auto ports = pyterm.ports(1);
    ASSERT_EQ(ports.size(), 1u);
    ASSERT_TRUE(
        awaitProcess([&](const Proc& row) { return row.pid == irb->pid && atPrompt(row); }));

    const auto items = scanServers();
    const auto* item = withTitle(items, titled("irb", ports[0]));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Py Term");
    EXPECT_EQ(item->stopElsewhere, "Stop it in irb.");
    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, "Stop it in irb.");
    EXPECT_TRUE((ProcessMark{irb->pid, irb->started, irb->startTicks}).isLive());

    const auto answer = dir / "answer";
    pyterm.type("File.write('" + answer.string() + "', \"#{answer}\\n\")");
    EXPECT_EQ(testkit::awaitFile(answer), "42") << "irb answers, what was made in it kept";
}

// A daemon forks twice from a terminal that stays open: its session's leader is gone by its own
// doing, which says nothing of the terminal. It is one to check first.
TEST(RunningPrograms, ADoubleForkedDaemonFromALiveTerminalIsNotLeftRunning) {
    TempDir dir;
    dir.file("daemon.py",
             "import os, socket, sys, time\n"
             "if os.fork():\n    os._exit(0)\n"
             "os.setsid()\n"
             "if os.fork():\n    os._exit(0)\n"
             "s = socket.socket()\ns.bind(('127.0.0.1', 0))\ns.listen()\n"
             "with open(sys.argv[1] + '.tmp', 'w') as out:\n"
             "    out.write(f'{os.getpid()} {s.getsockname()[1]}\\n')\n"
             "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
             "time.sleep(600)\n");
    const PtyTerminal pyterm(dir, shell,
                             {"cd " + dir.path().string() + " && python3 daemon.py started"});
    std::istringstream started(testkit::awaitFile(dir / "started"));
    int pid = 0, port = 0;
    started >> pid >> port;
    ASSERT_GT(port, 0);
    const auto row = ProcessTable::read(pid, ::getuid());
    ASSERT_TRUE(row);
    Reaper reaper{{{pid, row->started, row->startTicks}}};
    EXPECT_FALSE(row->sessionLeaderRuns);

    const auto items = scanServers();
    const auto* item = withTitle(items, titled("daemon.py started", port));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, RunningItem::Group::check);
    EXPECT_TRUE(pyterm.terminal().running());
}

// A script that runs its server again whenever it ends, typed at a prompt: a stop ends the whole
// job, the script with it, and holds. A loop the prompt's shell runs itself is the shell's: the
// outcome says the server started again and where to stop it.
TEST(RunningPrograms, ARestartingParentIsStoppedWholeOrTheOutcomeSaysItStartedAgain) {
    {
        TempDir dir;
        const int port = freePort();
        ASSERT_GT(port, 0);
        dir.file("restart.py",
                 "import subprocess, sys\n"
                 "while True:\n"
                 "    subprocess.run([sys.executable, '-m', 'http.server', '--bind', '127.0.0.1', "
                 "sys.argv[1]])\n");
        const PtyTerminal pyterm(
            dir, shell,
            {"cd " + dir.path().string() + " && python3 restart.py " + std::to_string(port)});
        ASSERT_EQ(pyterm.ports(1), std::vector<int>{port});
        const auto items = scanServers();
        const auto* item = withTitle(items, titled("http.server", port));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->origin, "started in restart.py");
        EXPECT_EQ(item->stopElsewhere, std::nullopt);

        EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
        EXPECT_FALSE(listensOn(port)) << "nothing came back";
        const auto table = ProcessTable::current();
        EXPECT_FALSE(std::any_of(table.begin(), table.end(), [](const auto& row) {
            return row.second.args.size() > 1 && row.second.args[1] == "restart.py";
        })) << "the script went with its server";
    }
    {
        TempDir dir;
        const int port = freePort();
        ASSERT_GT(port, 0);
        const PtyTerminal pyterm(dir, shell,
                                 {"while :; do python3 -m http.server --bind 127.0.0.1 " +
                                  std::to_string(port) + "; sleep 0.2; done"});
        ASSERT_EQ(pyterm.ports(1), std::vector<int>{port});
        const auto items = scanServers();
        const auto* item = withTitle(items, titled("http.server", port));
        ASSERT_TRUE(item);
        EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem,
                  "It started again: stop it in Py Term.");
    }
}

// lsof drops a process whose name holds an unclosed "(" (as `next-server (v15…` cut by the
// kernel); the kernel's socket tables miss none.
TEST(RunningPrograms, AProcessNamedWithAnUnclosedParenthesisIsListed) {
    TempDir dir;
    const auto script =
        portServer(dir, "ctypes.CDLL(None).prctl(15, b'my-app-srv (v2', 0, 0, 0)\n");
    const TestChild server({"/usr/bin/python3", script.string(), (dir / "port").string()},
                           {"PATH=/usr/bin:/bin", "TERM=xterm"}, dir.path());
    const auto text = testkit::awaitFile(dir / "port");
    ASSERT_NE(text, "");
    const int port = std::stoi(text);
    EXPECT_EQ(probe::contents("/proc/" + std::to_string(server.pid()) + "/comm"),
              "my-app-srv (v2\n");

    const auto found = RunningScanner::listeners();
    EXPECT_NE(std::find(found.begin(), found.end(), RunningScanner::Listener{server.pid(), port}),
              found.end());
    EXPECT_TRUE(withTitle(scanServers(), titled("srv.py", port)));
}

// A server that a debugger holds (a program tracing it, as gdbserver does) has no tick, and Stop
// sends nothing into the debug session.
TEST(RunningPrograms, ATracedServerHasNoTick) {
    TempDir dir;
    const auto tracer = dir.file(
        "tracer.py",
        "import ctypes, os, signal, sys\n"
        "libc = ctypes.CDLL(None, use_errno=True)\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    if libc.ptrace(0, 0, None, None) != 0:\n"  // PTRACE_TRACEME
        "        open(sys.argv[1], 'w').write('untraceable\\n')\n"
        "        os._exit(1)\n"
        "    os.execv(sys.executable, [sys.executable] + sys.argv[2:])\n"
        "while True:\n"
        "    _, status = os.waitpid(pid, 0)\n"
        "    if not os.WIFSTOPPED(status):\n"
        "        break\n"
        "    sig = os.WSTOPSIG(status)\n"
        "    libc.ptrace(7, pid, None, ctypes.c_void_p(0 if sig == signal.SIGTRAP else sig))\n");
    const auto server = portServer(dir);
    const auto portFile = (dir / "port").string();
    const TestChild debugger(
        {"/usr/bin/python3", tracer.string(), portFile, server.string(), portFile},
        {"PATH=/usr/bin:/bin", "TERM=xterm"}, dir.path());
    const auto text = testkit::awaitFile(portFile);
    if (text == "untraceable") GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_NE(text, "");
    const int port = std::stoi(text);

    const auto items = scanServers();
    const auto* item = withTitle(items, titled("srv.py", port));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->stopElsewhere, "Stop it in the debugger.");
    ASSERT_FALSE(item->target.marks.empty());
    const auto traced = item->target.marks.back();
    EXPECT_EQ(ProcessTable::read(traced.pid, ::getuid())->tracer, debugger.pid());
    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, "Stop it in the debugger.");
    EXPECT_TRUE(traced.isLive());
}

// Vim runs a server as a job it keeps (as a plugin keeps its language server) and so keeps pipes
// to: the server is Vim's helper, with no tick, and Stop leaves it to Vim.
TEST(RunningPrograms, AJobVimKeepsAChannelToIsVimsHelper) {
    if (!fs::exists("/usr/bin/vim") || !fs::exists("/usr/share/applications/vim.desktop")) {
        GTEST_SKIP() << "vim is not installed";
    }
    TempDir dir;
    const auto script = portServer(dir);
    const auto portFile = dir / "port";
    const PtyTerminal pyterm(dir, {"/usr/bin/vim", "-u", "NONE", "-i", "NONE", "-n", "-c",
                                   "let g:job = job_start(['python3', '" + script.string() +
                                       "', '" + portFile.string() + "'])"});
    const auto text = testkit::awaitFile(portFile);
    // The job leaves the terminal's session, so the terminal's end does not reach it.
    Reaper reaper;
    for (const auto& [pid, row] : ProcessTable::current()) {
        if (row.args.size() > 1 && row.args[1] == script.string())
            reaper.marks.push_back({pid, row.started, row.startTicks});
    }
    ASSERT_NE(text, "");
    const auto items = scanServers();
    const auto* item = withTitle(items, titled("srv.py", std::stoi(text)));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Vim");
    EXPECT_EQ(item->stopElsewhere, "Stop it in Vim.");
    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, "Stop it in Vim.");
    ASSERT_FALSE(item->target.marks.empty());
    EXPECT_TRUE(item->target.marks.back().isLive());
}
