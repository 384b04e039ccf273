/*
 * Tests the process table in two layers: parsing and reading. The parse tests feed crafted
 * argument blocks, /proc stat and status text, device numbers and socket tables straight to
 * ProcessTable::parseArguments and the procfs helpers. The read tests start real children through
 * TestChild, PtyTerminal or a test display and compare ProcessTable::read for one pid with
 * ProcessTable::current for the whole table. They check each row's fields, display-client
 * detection, whether the session's leader still runs, and that ended processes and other users'
 * processes get no row. A last test checks that a ProcessMark of pid and start time matches only
 * the same incarnation.
 */
#include "corvale/process_table.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include <cstring>

#include "child_process.h"
#include "corvale/date.h"
#include "corvale/running.h"
#include "kit/temp_dir.h"
#include "pty_terminal.h"
#include "test_display.h"
#include "running/proc_fs.h"

using namespace corvale;
using testkit::TestChild;
namespace fs = std::filesystem;

namespace {

using Env = std::map<std::string, std::string>;

// An argument block: argc, the executable path and its padding, then the strings as given.
std::string block(std::int32_t argc, std::string_view strings) {
    // The first four bytes hold argc in host byte order; memcpy writes them into the string
    // whatever its alignment.
    std::string b(4, '\0');
    std::memcpy(b.data(), &argc, 4);
    // /bin/x and three NULs make the path and its padding nine bytes, so the strings always begin
    // at offset 4 + 9 = 13.
    b += "/bin/x";
    b += std::string(3, '\0');
    b += strings;
    return b;
}

}  // namespace

// The expected maps show which variables are kept: TERM, SHLVL, CODEX_HOME and CLAUDECODE survive,
// while PATH and CLAUDE_CONFIG_DIR are dropped.
TEST(ProcessTableParse, ArgumentBlocks) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string block;
        std::vector<std::string> args;
        Env env;
    };
    // The cases walk the rules. The first argc strings are arguments, and an empty string ends
    // both lists. An argc above the count or below zero is clamped. The rest split at the first
    // equals sign, with pieces that have an empty name or value dropped, and a later duplicate
    // wins. A missing final NUL still yields the last piece, the path is never an argument, four
    // bytes give nothing, and invalid UTF-8 becomes U+FFFD.
    const Case cases[] = {
        {"arguments, then only the kept variables", block(2, "x\0-v\0TERM=xterm\0PATH=/bin\0CODEX_HOME=/h\0"s),
         {"x", "-v"}, {{"TERM", "xterm"}, {"CODEX_HOME", "/h"}}},
        {"an empty string ends the cutting", block(3, "x\0\0-v\0TERM=xterm\0"s), {"x"}, {}},
        {"argc beyond the strings", block(5, "a\0b\0"s), {"a", "b"}, {}},
        {"empty pieces and the first equals sign",
         block(0, "TERM=\0=SHLVL\0SHLVL=a=b\0CLAUDECODE=1\0CLAUDE_CONFIG_DIR=/x\0"s),
         {}, {{"SHLVL", "a=b"}, {"CLAUDECODE", "1"}}},
        {"a later value replaces an earlier one", block(0, "TERM=a\0TERM=b\0"s), {}, {{"TERM", "b"}}},
        {"a negative argc is clamped", block(-7, "TERM=vt\0"s), {}, {{"TERM", "vt"}}},
        {"a block that ends without a NUL", block(1, "x\0SHLVL=2"s), {"x"}, {{"SHLVL", "2"}}},
        {"only the path", block(1, ""), {}, {}},
        {"shorter than five bytes", std::string("\1\0\0\0", 4), {}, {}},
        {"invalid UTF-8 is replaced", block(1, "a\xff\0"s), {"a\xEF\xBF\xBD"}, {}},
    };
    for (const auto& c : cases) {
        const auto [args, env] = ProcessTable::parseArguments(c.block);
        EXPECT_EQ(args, c.args) << c.what;
        EXPECT_EQ(env, c.env) << c.what;
    }
}

// stat's fields after the command name, which may hold blanks and parentheses of its own.
TEST(ProcessTableParse, StatFieldsAfterAnyCommandName) {
    // Only the Name and Uid lines are given, and basics still accepts the process with them.
    const std::string status = "Name:\tx\nUid:\t1000\t1000\t1000\t1000\n";
    // Fields 3 to 9, twelve zeros, then the start time (22) and one more.
    const std::string fields = " S 7 40 41 34819 40 4194560 0 0 0 0 0 0 0 0 0 0 0 0 500 0";
    // The names hold blanks, unbalanced parentheses and even text shaped like the fields, so
    // basics must take the fields from after the name's final closing parenthesis.
    for (const std::string name : {"(node)", "(a) (b c))", "(() )", "( S 1 2 3 4)"}) {
        const auto read = procfs::basics(status, "123 " + name + fields);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->ppid, 7) << name;
        EXPECT_EQ(read->pgid, 40) << name;
        EXPECT_EQ(read->sid, 41) << name;
        // 34819 is (136 << 8) | 3, the value the next test reads as pseudo-terminal 3.
        EXPECT_EQ(read->tty, 34819) << name;
    }
}

TEST(ProcessTableParse, PseudoTerminalsByDeviceNumber) {
    // The minor's low eight bits sit in bits 0 to 7 and its higher bits from bit 20 up, with the
    // major in between. Major 137 starts a second block, so 137 with minor 2 gives 256 + 2 = 258.
    // Consoles, /dev/tty and zero give no index.
    const std::pair<std::int32_t, std::optional<std::int32_t>> cases[] = {
        {(136 << 8) | 3, 3},                                   // /dev/pts/3
        {(136 << 8) | (300 & 0xff) | ((300 & ~0xff) << 12), 300},  // /dev/pts/300
        {(137 << 8) | 2, 258},                                 // the second block of 256
        {(4 << 8) | 1, std::nullopt},                          // /dev/tty1, a console
        {(5 << 8) | 0, std::nullopt},                          // /dev/tty
        {0, std::nullopt},                                     // none
    };
    for (const auto& [tty, index] : cases) EXPECT_EQ(procfs::ptyIndex(tty), index) << tty;
}

TEST(ProcessTableRead, ReadsAChildFromProc) {
    testkit::TempDir dir;
    // The child gets a chosen environment and working folder, so each field of its row has a known
    // expected value.
    const TestChild child({"/bin/sleep", "30"},
                          {"TERM=dumb", "SHLVL=2", "CODEX_API_KEY=k", "PATH=/usr/bin", "HOME=/nowhere"}, dir.path());
    const auto row = ProcessTable::read(child.pid(), ::getuid());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->pid, child.pid());
    EXPECT_EQ(row->ppid, ::getpid());
    EXPECT_EQ(row->pgid, child.pid()) << "a group of its own";
    EXPECT_EQ(row->sid, ::getsid(0));
    EXPECT_FALSE(row->leadsSession());
    EXPECT_EQ(row->path, fs::canonical("/bin/sleep").string());
    EXPECT_EQ(row->args, (std::vector<std::string>{"/bin/sleep", "30"}));
    // Of the five variables passed, PATH and HOME are not kept.
    EXPECT_EQ(row->env, (Env{{"TERM", "dumb"}, {"SHLVL", "2"}, {"CODEX_API_KEY", "k"}}));
    EXPECT_EQ(row->cwd, dir.path().string());
    EXPECT_GT(row->rss, 0);
    // The start time must lie within 120 of currentDate, so both share one clock.
    EXPECT_NEAR(row->started, currentDate(), 120);

    // The same process always gets the same start time; the table holds the same row.
    EXPECT_EQ(ProcessTable::read(child.pid(), ::getuid())->started, row->started);
    // current() keys its rows by pid; the child's row there must agree with read() in start time
    // and arguments.
    const auto table = ProcessTable::current();
    ASSERT_TRUE(table.contains(child.pid()));
    EXPECT_EQ(table.at(child.pid()).started, row->started);
    EXPECT_EQ(table.at(child.pid()).args, row->args);
    EXPECT_TRUE(table.contains(::getpid()));
}

TEST(ProcessTableRead, PathOfADeletedExecutableHasNoMark) {
    testkit::TempDir dir;
    const auto copy = dir / "sleepy";
    fs::copy_file("/bin/sleep", copy);
    // owner_all gives the copy the execute bit it needs to be started.
    fs::permissions(copy, fs::perms::owner_all);
    const TestChild child({copy.string(), "30"});
    // The file is removed while the child runs, yet the row's path must be the copy's plain path
    // with nothing appended for the deletion.
    fs::remove(copy);
    const auto row = ProcessTable::read(child.pid(), ::getuid());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->path, copy.string());
}

// For an interpreter, script is the canonical path of the file it runs, followed through links and
// resolved against the child's working folder. A -c command or a program that is not an
// interpreter gives an empty string.
TEST(ProcessTableRead, TheScriptAnInterpreterRunsByItsRealPath) {
    testkit::TempDir dir;
    // canonical makes the expected path real even if the temp folder lies under a link.
    const auto script = fs::canonical(dir.file("lib/app.py", "import time\ntime.sleep(60)\n"));
    dir.link("bin/app", script);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string script;
    };
    const Case cases[] = {
        {"through a link", {"/usr/bin/python3", (dir / "bin/app").string()}, script.string()},
        {"relative to its working folder", {"/usr/bin/python3", "lib/app.py"}, script.string()},
        {"none: a command", {"/usr/bin/python3", "-c", "import time; time.sleep(60)"}, ""},
        {"none: no interpreter", {"/bin/sleep", "60"}, ""},
    };
    for (const auto& c : cases) {
        // Each child starts in dir, which is what lets lib/app.py resolve.
        const TestChild child(c.argv, {}, dir.path());
        const auto row = ProcessTable::read(child.pid(), ::getuid());
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(row->script, c.script) << c.what;
    }
}

TEST(ProcessTableRead, ATerminalsMasterAndTheSessionOnIt) {
    testkit::TempDir dir;
    const testkit::PtyTerminal pyterm(dir, {"/bin/sh", "-c", "echo port 1; sleep 60; exit 0"});
    // The one port line echoed by the shell shows it has started before any row is read.
    ASSERT_EQ(pyterm.ports(1).size(), 1u);
    const auto terminal = ProcessTable::read(pyterm.terminal().pid(), ::getuid());
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->holdsPtyMaster());
    ASSERT_EQ(terminal->ptyMasters.size(), 1u);
    // ptyMasters holds pty indexes in the same numbering as a row's pty, which the loop below
    // relies on.
    EXPECT_GE(terminal->ptyMasters[0], 0);
    // The terminal process keeps whatever controlling terminal the test has.
    EXPECT_EQ(terminal->pty, ProcessTable::read(::getpid(), ::getuid())->pty) << "the test's own, if any";

    std::vector<Proc> session;
    for (const auto& [pid, row] : ProcessTable::current()) {
        if (row.pty == terminal->ptyMasters[0]) session.push_back(row);
    }
    ASSERT_EQ(session.size(), 2u) << "the shell and its sleep";
    // Rows from current() come in no promised order, so the shell is told apart as the terminal
    // process's child.
    const auto& shell = session[0].ppid == terminal->pid ? session[0] : session[1];
    const auto& sleep = session[0].ppid == terminal->pid ? session[1] : session[0];
    EXPECT_TRUE(shell.leadsSession());
    EXPECT_TRUE(shell.readsTerminal);
    EXPECT_FALSE(shell.holdsPtyMaster());
    EXPECT_EQ(sleep.ppid, shell.pid);
    EXPECT_EQ(sleep.sid, shell.pid);
    EXPECT_FALSE(sleep.leadsSession());
    EXPECT_TRUE(shell.sessionLeaderRuns);
    // The sleep's flag follows its session, not itself: the shell leads that session and still
    // runs.
    EXPECT_TRUE(sleep.sessionLeaderRuns) << "the shell leads its session";
}

TEST(ProcessTableParse, DisplaySocketsAndListeningPorts) {
    using namespace std::string_literals;
    // Display sockets are X11-unix X plus digits, or wayland- plus a number. An abstract address
    // with a leading NUL and trailing NUL padding still counts. A lock file, a missing or
    // non-digit display number, other sockets and an empty address do not.
    const std::pair<std::string, bool> addresses[] = {
        {"/tmp/.X11-unix/X0", true}, {"\0/tmp/.X11-unix/X12"s, true}, {"/run/user/1000/wayland-0", true},
        {"/tmp/.X11-unix/X1\0\0\0"s, true},
        {"/run/user/1000/wayland-1.lock", false}, {"/tmp/.X11-unix/X", false}, {"/tmp/.X11-unix/Xa", false},
        {"/run/user/1000/bus", false}, {"/run/user/1000/wayland-", false}, {"", false},
    };
    for (const auto& [address, display] : addresses) EXPECT_EQ(procfs::isDisplaySocket(address), display) << address;

    // Only state 0A, a listening socket, counts. Row 1 is a connection and row 3's port is not
    // hex, so both are skipped, while row 2's IPv6 address is read like the others.
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0\n"
        "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 4343 1 0\n"
        "   2: 00000000000000000000000000000000:16B3 00000000000000000000000000000000:0000 0A 0:0 00:0 0 1000 0 99\n"
        "   3: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 7 1 0\n";
    std::unordered_map<std::uint64_t, int> ports;
    // The map is filled by reference, from socket inode to local port in decimal.
    procfs::addListening(table, ports);
    EXPECT_EQ(ports, (std::unordered_map<std::uint64_t, int>{{4242, 8080}, {99, 5811}}))
        << "listening sockets only, IPv6 too";
}

// ssh -X listens on 127.0.0.1:6010 for DISPLAY=localhost:10; an X server may listen on 6000.
TEST(ProcessTableParse, ConnectionsToAnXDisplayOverTcp) {
    const std::string head =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // Builds one table row from its local address, remote address, state and inode; the other
    // columns are fixed.
    const auto line = [](std::string local, std::string remote, std::string state, int inode) {
        return "   0: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000  1000 0 " +
               std::to_string(inode) + " 1 0\n";
    };
    // Display ports run from 6000 to 6063, so 6064 counts as none. A client counts when its remote
    // port has a local listener and the remote address is loopback or its own local address. An
    // accepted end, an unlistened port and another machine's address do not count.
    const std::string v4 = head + line("0100007F:177A", "00000000:0000", "0A", 100) +  // listens on 6010
                           line("0100007F:9C40", "0100007F:177A", "01", 200) +  // a client of it
                           line("0100007F:177A", "0100007F:9C40", "01", 201) +  // its accepted end
                           line("0100007F:9C41", "0100007F:177B", "01", 202) +  // 6011: nothing listens
                           line("0501A8C0:9C42", "0901A8C0:177A", "01", 203) +  // another machine's
                           line("0501A8C0:9C43", "0501A8C0:177A", "01", 204) +  // this machine's own address
                           line("0100007F:1F90", "00000000:0000", "0A", 105) +  // listens on 8080
                           line("0100007F:9C44", "0100007F:1F90", "01", 205) +  // no display port
                           line("0100007F:17B0", "00000000:0000", "0A", 106) +  // listens on 6064
                           line("0100007F:9C45", "0100007F:17B0", "01", 206);
    const std::string v6 =
        head + line("00000000000000000000000000000000:1770", "00000000000000000000000000000000:0000", "0A", 300) +
        line("00000000000000000000000001000000:9C46", "00000000000000000000000001000000:1770", "01", 301) +  // ::1
        line("0000000000000000FFFF00000100007F:9C47", "0000000000000000FFFF00000100007F:1770", "01", 302) +
        line("0000000000000000FFFF00000100007F:9C48", "0000000000000000FFFF00000901A8C0:1770", "06", 303);
    // On IPv6, the ::1 and IPv4-mapped loopback clients count, while 303 is in state 06 with a
    // remote machine and is left out. Unparsable tables give an empty set.
    EXPECT_EQ(procfs::tcpDisplayClients({v4, v6}), (procfs::Inodes{200, 204, 301, 302}));
    EXPECT_TRUE(procfs::tcpDisplayClients({"garbage", ""}).empty());
}

// A program with a window is a client of the display; the X server itself and a program without
// one are not.
TEST(ProcessTableRead, ClientsOfTheDisplay) {
    const testkit::TestDisplay display;
    // Skips rather than fails when no display can be brought up here.
    if (!display.isUp()) GTEST_SKIP() << display.reason();
    testkit::TempDir dir;
    const testkit::WindowedApp app(dir, display);
    ASSERT_NE(app.ports().first, "");
    const TestChild plain({"/bin/sleep", "30"});
    const auto table = ProcessTable::current();
    ASSERT_TRUE(table.contains(app.app().pid()));
    EXPECT_TRUE(table.at(app.app().pid()).displayClient);
    EXPECT_TRUE(ProcessTable::read(app.app().pid(), ::getuid())->displayClient);
    // A child of the windowed app, its shell, must not inherit the flag.
    for (const auto& [pid, row] : table) {
        if (row.ppid == app.app().pid()) {
            EXPECT_FALSE(row.displayClient) << "its shell has no window";
        }
    }
    // The display server holds the display socket but is not its client.
    EXPECT_FALSE(table.at(display.pid()).displayClient);
    EXPECT_FALSE(table.at(plain.pid()).displayClient);
}

// A program whose window reaches the display over TCP on this machine (DISPLAY=localhost:10 under
// ssh -X) is a client of it as much as one on the display's socket; a connection to another port
// makes none.
TEST(ProcessTableRead, AClientOfAnXDisplayOverTcp) {
    testkit::TempDir dir;
    // Tries each port in the range and returns the first loopback listener that binds, or {-1, 0}
    // when none is free.
    const auto listen = [](int first, int last) {
        for (int port = first; port <= last; ++port) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0) {
                return std::pair{fd, port};
            }
            ::close(fd);
        }
        return std::pair{-1, 0};
    };
    // This range is the one treated as displays; a port from the second range must make no client.
    const auto [display, displayPort] = listen(6000, 6063);
    if (display < 0) GTEST_SKIP() << "no free port for a display here";
    const auto [other, otherPort] = listen(40000, 40999);
    ASSERT_GE(other, 0);
    const auto client = [&](int port, const char* name) {
        // Each client connects, writes ready to its file and then sleeps, so the connection is
        // open while rows are read.
        return std::make_unique<TestChild>(std::vector<std::string>{
            "/usr/bin/python3", "-c",
            "import socket, sys, time\n"
            "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
            "open(sys.argv[2], 'w').write('ready\\n')\n"
            "time.sleep(60)\n",
            std::to_string(port), (dir / name).string()});
    };
    const auto windowed = client(displayPort, "windowed");
    const auto plain = client(otherPort, "plain");
    // Waiting for both files ensures both connections exist before the table is read.
    ASSERT_EQ(testkit::awaitFile(dir / "windowed"), "ready");
    ASSERT_EQ(testkit::awaitFile(dir / "plain"), "ready");
    EXPECT_TRUE(ProcessTable::read(windowed->pid(), ::getuid())->displayClient);
    EXPECT_FALSE(ProcessTable::read(plain->pid(), ::getuid())->displayClient);
    EXPECT_TRUE(ProcessTable::current().at(windowed->pid()).displayClient);
    ::close(display);
    ::close(other);
}

// Whether whoever started a process may still be there: its session's leader still runs.
TEST(ProcessTableRead, WhetherTheSessionsLeaderStillRuns) {
    testkit::TempDir dir;
    // The forked child calls setsid to lead a new session, starts sleep in that session, writes
    // its pid and exits. The sleep is left in a session whose leader is gone, while the parent
    // reaps that child and waits.
    const TestChild parent({"/usr/bin/python3", "-c",
                            "import os, subprocess, sys, time\n"
                            "pid = os.fork()\n"
                            "if pid == 0:\n"
                            "    os.setsid()\n"
                            "    p = subprocess.Popen(['/bin/sleep', '60'])\n"
                            "    open(sys.argv[1], 'w').write(f'{p.pid}\\n')\n"
                            "    os._exit(0)\n"
                            "os.waitpid(pid, 0)\n"
                            "time.sleep(60)\n",
                            (dir / "left").string()});
    const auto left = std::stoi(testkit::awaitFile(dir / "left"));
    const auto row = ProcessTable::read(left, ::getuid());
    const auto table = ProcessTable::current();
    ::kill(left, SIGKILL);  // the test started it, through a session that is gone
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->leadsSession());
    EXPECT_FALSE(row->sessionLeaderRuns) << "its session's leader has ended";
    ASSERT_TRUE(table.contains(left));
    EXPECT_FALSE(table.at(left).sessionLeaderRuns);
}

TEST(ProcessTableRead, EndedProcessesHaveNoRow) {
    const TestChild child({"/bin/sleep", "30"});
    // After end the child is at most a zombie, and a zombie gets no row. Pids -1 and 0 give none
    // either.
    ASSERT_TRUE(child.end());
    EXPECT_FALSE(ProcessTable::read(child.pid(), ::getuid())) << "a zombie has ended";
    EXPECT_FALSE(ProcessTable::current().contains(child.pid()));
    EXPECT_FALSE(ProcessTable::read(-1, ::getuid()));
    EXPECT_FALSE(ProcessTable::read(0, ::getuid()));
}

TEST(ProcessTableRead, AnotherUsersProcessHasNoRow) {
    // Starting a process as uid 65534 needs root, so other users skip.
    if (::getuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
    constexpr uid_t nobody = 65534;
    const TestChild child({"/bin/sleep", "30"}, {}, "/");
    const TestChild other({"/bin/sleep", "30"}, {}, "/", nobody);
    ASSERT_TRUE(other.running());
    // read keeps only processes of the uid it is given: the same pid gives a row once nobody's uid
    // is passed.
    EXPECT_FALSE(ProcessTable::read(other.pid(), ::getuid()));
    EXPECT_TRUE(ProcessTable::read(other.pid(), nobody));
    // current() holds only the test user's processes: root's child is in the table, nobody's is
    // not.
    const auto table = ProcessTable::current();
    EXPECT_FALSE(table.contains(other.pid()));
    EXPECT_TRUE(table.contains(child.pid()));
}

// The kernel keeps a start time in clock ticks: another incarnation of the pid, however soon it
// came, has another one.
TEST(ProcessMarkTest, MatchesOnlyTheSameIncarnation) {
    const TestChild child({"/bin/sleep", "30"});
    const auto started = child.started();
    // One clock tick in seconds, from the kernel's tick rate; at 100 ticks per second it is 0.01.
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    EXPECT_TRUE((ProcessMark{child.pid(), started}).isLive());
    EXPECT_EQ(ProcessTable::read(child.pid(), ::getuid())->started, started) << "read again, the same time";
    // Even one tick either way must fail, so isLive tolerates less than a tick of difference.
    for (const double off : {0.5, -0.5, tick, -tick, 1.0, 30.0}) {
        EXPECT_FALSE((ProcessMark{child.pid(), started + off}).isLive()) << off;
    }
}
