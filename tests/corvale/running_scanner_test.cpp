/*
 * Tests the running scanner from its parsers up to whole scans. Simulator lists, Docker and Podman
 * container listings, and byte sizes are parsed from fixed text. Command output is supplied
 * through FakeTools, and loopback listeners are found in real child processes. Full scans are
 * checked on real process trees: which process owns a server, which processes a stop signals, and
 * what `RunningStopper::stop` leaves running. Desktop entries are read to map executables to
 * application names. The helper types start real processes and end them in their destructors or in
 * guards, so a failing assertion leaves nothing running.
 */
#include "corvale/running_scanner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "corvale/paths.h"
#include "corvale/running_rules.h"
#include "corvale/running_stopper.h"
#include "deep_tree.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"
#include "process_probe.h"
#include "pty_terminal.h"
#include "running_look.h"
#include "test_display.h"

using namespace corvale;
using namespace corvale::RunningScanner;
using testkit::DesktopEntry;
using testkit::FakeTools;
using testkit::PtyTerminal;
using testkit::scanServers;
using testkit::withTitle;
using testkit::TempDir;
using testkit::TestChild;
namespace fs = std::filesystem;

namespace {

// The listing arguments for docker. FakeTools answers are registered against this exact argument
// list, and ContainersFromDocker expects it as the first recorded call.
const std::vector<std::string> psArgs{"ps", "--no-trunc", "--format", "{{json .}}"};
// Each line of this output is an ID, a tab and a memory usage, which is the form `parseContainers`
// takes as its second argument.
const std::vector<std::string> statsArgs{"stats", "--no-stream", "--format", "{{.ID}}\t{{.MemUsage}}"};
const std::vector<std::string> simctlArgs{"simctl", "list", "devices", "booted", "-j"};

// Builds one JSON line of a Docker listing. The default creation time carries an offset and a zone
// name: 09:30 at +0200 is 07:30 UTC, which is 1714548600 in the Containers test.
std::string containerRow(const std::string& id, const std::string& name, const std::string& labels,
                         const std::string& created = "2024-05-01 09:30:00 +0200 CEST") {
    // Values are pasted in without escaping, so callers pass no quotes or backslashes.
    return R"({"ID":")" + id + R"(","Names":")" + name + R"(","Labels":")" + labels + R"(","CreatedAt":")" +
           created + R"(","Image":"x"})";
}

// Perl (always on Debian) copied under a runtime's name, serving on 127.0.0.1 at a free port.
struct PerlServer {
    // The copied interpreter is named `node`, so the listening process carries a runtime's name.
    // The script binds port 0 so the system picks the port, writes that port to a `.tmp` file and
    // renames it over the real name, so a reader never sees half a number.
    explicit PerlServer(const TempDir& dir) {
        node = dir / "bin/node";
        fs::create_directories(node.parent_path());
        fs::copy_file(fs::canonical("/usr/bin/perl"), node);
        // Gives the owner read, write and execute rights on the copy, so the child can run it.
        fs::permissions(node, fs::perms::owner_all);
        script = dir.file("app/server.pl",
                          "use IO::Socket::INET;\n"
                          "my $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 5,\n"
                          "  Proto => 'tcp') or die \"listen: $!\";\n"
                          "open(my $f, '>', \"$ARGV[0].tmp\") or die; print $f $s->sockport(), \"\\n\"; close $f;\n"
                          "rename(\"$ARGV[0].tmp\", $ARGV[0]);\n"
                          "sleep 60 while 1;\n");
        portFile = dir / "port";
    }
    // The copied perl, its script, and the port file; the port file becomes the script's
    // `$ARGV[0]`.
    std::vector<std::string> argv() const { return {node.string(), script.string(), portFile.string()}; }
    int port() const {
        // Waits for the renamed port file. Empty text yields 0, which callers reject with
        // `ASSERT_GT(port, 0)`; `std::stoi` stops at the trailing newline.
        const auto text = testkit::awaitFile(portFile);
        return text.empty() ? 0 : std::stoi(text);
    }
    fs::path node, script, portFile;
};

// A folder where a mounted AppImage would be, so a shell copied there counts as an application.
struct FakeAppImage {
    FakeAppImage() {
        // `mkdtemp` replaces the six X's in place with a unique suffix and creates the folder, so
        // `pattern` then holds its path. On failure it throws before any member is set, and no
        // destructor runs.
        char pattern[] = "/tmp/.mount_bcapXXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        shell = folder / "bash";
        fs::copy_file(fs::canonical("/bin/bash"), shell);
        fs::permissions(shell, fs::perms::owner_all);
    }
    ~FakeAppImage() {
        // An `error_code` overload is used so cleanup in a destructor never throws.
        std::error_code error;
        fs::remove_all(folder, error);
    }
    fs::path folder, shell;
};

// A session as xinit starts one: the fixture "xinit" runs a script with sh in a session of its own
// and waits for it. At the end the script's process group (all it started) is killed.
struct Session {
    // Runs the copied xinit fixture under python3 with a minimal PATH and TERM, with the temporary
    // folder as its working directory.
    Session(const TempDir& dir, const std::string& script, const std::vector<std::string>& args)
        : xinit(command(dir, script, args), {"PATH=/usr/bin:/bin", "TERM=xterm"}, dir.path()) {}
    ~Session() {
        // Every child of xinit that leads a session has its whole process group killed through the
        // negative pid. The body runs before `xinit` itself is destroyed, so the parent pid still
        // matches.
        for (const auto& [pid, row] : ProcessTable::current()) {
            if (row.ppid == xinit.pid() && row.leadsSession()) ::kill(-pid, SIGKILL);
        }
    }
    // The argv is python3, the fixture copy, and the script written as `xinitrc`, followed by
    // `args`. The script sees those trailing words as `"$@"`.
    static std::vector<std::string> command(const TempDir& dir, const std::string& script,
                                            const std::vector<std::string>& args) {
        const auto copy = dir / "xinit";
        fs::copy_file(testkit::fixtures() / "running/xinit", copy);
        std::vector<std::string> argv{"/usr/bin/python3", copy.string(), dir.file("xinitrc", script).string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    TestChild xinit;
};

std::string httpServer(int port) { return "http.server \u00b7 port " + std::to_string(port); }

// The item of the http.server whose port the terminal's command printed, from a look kept in
// `items`; none when no port or no such item came.
const RunningItem* servedIn(const PtyTerminal& pyterm, std::vector<RunningItem>& items) {
    // Waits for exactly one port printed in the terminal. Any other count means the command did
    // not start as expected, and the function returns null.
    const auto ports = pyterm.ports(1);
    if (ports.size() != 1) return nullptr;
    // The scan is stored in the caller's vector, so the returned pointer stays valid as long as
    // that vector lives unchanged.
    items = scanServers();
    return withTitle(items, httpServer(ports[0]));
}

// The command lines of the processes a stop of the item signals first; an empty one for a process
// that can no longer be read.
std::vector<std::vector<std::string>> commandsOf(const RunningItem& item) {
    std::vector<std::vector<std::string>> commands;
    // One entry per mark, in mark order. A process that has gone contributes an empty list, so a
    // comparison fails visibly instead of dereferencing nothing.
    for (const auto& mark : item.target.marks) {
        const auto row = ProcessTable::read(mark.pid, ::getuid());
        commands.push_back(row ? row->args : std::vector<std::string>{});
    }
    return commands;
}

}  // namespace

TEST(RunningScannerParse, Simulators) {
    const std::string list = R"({"devices": {
        "com.apple.CoreSimulator.SimRuntime.iOS-17-0": [
            {"name": "iPhone 15", "udid": "B", "state": "Booted", "extra": 1},
            {"name": "iPad", "udid": "C", "state": "Shutdown"},
            {"name": "Apple Watch", "udid": "-rf", "state": "Booted"}],
        "com.apple.CoreSimulator.SimRuntime.iOS-16-0": [
            {"name": "iPhone 15", "udid": "A", "state": "Booted"},
            {"name": "Apple TV", "udid": "D", "state": "Booted"}]}})";
    // The runtimes are visited in file order, so device B (iOS-17) precedes A (iOS-16) under the
    // same name after a stable sort. The Shutdown iPad is left out as not booted, and the udid
    // `-rf` is refused.
    EXPECT_EQ(parseSimulators(list),
              (std::vector<Simulator>{{"Apple TV", "D"}, {"iPhone 15", "B"}, {"iPhone 15", "A"}}))
        << "sorted by name, devices of equal name in their order, an option-like udid refused";
    // One device lacking `state` empties the whole result rather than dropping just that device.
    EXPECT_TRUE(parseSimulators(R"({"devices": {"r": [{"name": "a", "udid": "A", "state": "Booted"},
                                                       {"name": "b", "udid": "B"}]}})")
                    .empty())
        << "a device without a state spoils the list";
    EXPECT_TRUE(parseSimulators("not json").empty());
    // A runtime whose value is an object instead of an array gives nothing, as does a document
    // without `devices` on the next line.
    EXPECT_TRUE(parseSimulators(R"({"devices": {"r": {"name": "a"}}})").empty());
    EXPECT_TRUE(parseSimulators(R"({"runtimes": []})").empty());
}

TEST(RunningScannerParse, Containers) {
    // Of these six lines, three survive. `garbage` is not JSON, and the row without Labels is
    // skipped. The `-q` id is refused as option-like. `late` is kept even though its creation time
    // cannot be read.
    const std::string text = containerRow("0123456789abcdef", "web", "a=1,b=x=y,c") + "\n" +
                             "garbage\n" + R"({"ID":"x","Names":"no labels"})" + "\n" +
                             containerRow("fedcba", "db", "", "2024-05-01 09:30:00 -0130") + "\n" +
                             containerRow("-q", "sneaky", "") + "\n" +
                             containerRow("999", "late", "", "yesterday") + "\n";
    // The 12-character id in this output matches the full 16-character id as a prefix. The second
    // line for that id overrides the first, and `broken line` is ignored.
    const std::string stats = "0123456789ab\t1.5GiB / 7.6GiB\n0123456789ab\t512B / 1GiB\nbroken line\n";
    const auto boxes = parseContainers(text, stats);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].id, "0123456789abcdef");
    EXPECT_EQ(boxes[0].name, "web");
    // Labels split on commas and then on the first `=`: `b=x=y` keeps `x=y` as its value, and `c`
    // without `=` is dropped.
    EXPECT_EQ(boxes[0].labels, (std::map<std::string, std::string>{{"a", "1"}, {"b", "x=y"}}));
    EXPECT_EQ(boxes[0].memory, 512) << "a later statistics line replaces an earlier one";
    EXPECT_EQ(boxes[0].started, 1714548600.0) << "09:30 at +0200 is 07:30 UTC";
    EXPECT_EQ(boxes[1].id, "fedcba");
    EXPECT_EQ(boxes[1].memory, 0) << "no statistics line";
    // 09:30 at -0130 is 11:00 UTC, 3.5 hours (12600 s) after the first case: 1714548600 + 12600 =
    // 1714561200.
    EXPECT_EQ(boxes[1].started, 1714561200.0) << "09:30 at -0130 is 11:00 UTC";
    EXPECT_EQ(boxes[2].started, std::nullopt);

    // 1.5 GiB is 1.5 × 1073741824, which is 1610612736 bytes.
    EXPECT_EQ(parseContainers(containerRow("abc", "x", ""), "abc\t1.5GiB / 7.6GiB")[0].memory,
              static_cast<std::int64_t>(1.5 * 1073741824.0));
}

TEST(RunningScannerParse, PodmansListingAsDockerGivesIt) {
    // `podman ps --format '{{json .}}'` (also behind podman-docker's `docker`): one indented array.
    const std::string text = R"([
  {
    "AutoRemove": false, "Command": ["python3", "-m", "http.server"],
    "Created": 1714548600, "CreatedAt": "3 minutes ago",
    "Id": "8d34e4ffa76d0123456789abcdef", "Image": "localhost/web:1",
    "Labels": {"com.docker.compose.project": "shop", "n": 7},
    "Names": ["shop_web_1"], "StartedAt": 1714548610, "State": "running"
  },
  {"Id": "aaa", "Names": ["plain"], "Labels": null, "CreatedAt": "Less than a second ago"},
  {"Id": "bbb", "Names": [], "Labels": null},
  {"Id": "-q", "Names": ["sneaky"], "Labels": null},
  {"ID": "ccc", "Names": ["mixed"], "Labels": null}
])";
    // Here the listing is one JSON array keyed by `Id` with a `Names` array. `bbb` has no name and
    // `-q` is refused. `ccc`, spelled `ID` inside an array listing, is also left out, so two boxes
    // remain.
    const auto boxes = parseContainers(text, "8d34e4ffa76d\t1.004MB / 33.51GB\n");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].id, "8d34e4ffa76d0123456789abcdef");
    EXPECT_EQ(boxes[0].name, "shop_web_1");
    EXPECT_EQ(boxes[0].labels,
              (std::map<std::string, std::string>{{"com.docker.compose.project", "shop"}}))
        << "a label that is not text is left out";
    // MB is decimal: 1.004 × 1000000 = 1004000.
    EXPECT_EQ(boxes[0].memory, 1004000);
    // Only the numeric `Created` field, not `StartedAt` (1714548610), sets the start time.
    EXPECT_EQ(boxes[0].started, 1714548600.0) << "created, as Docker's listing gives it";
    EXPECT_EQ(boxes[1].name, "plain");
    EXPECT_TRUE(boxes[1].labels.empty());
    EXPECT_EQ(boxes[1].started, std::nullopt) << "Podman's creation text is for people";
    EXPECT_TRUE(parseContainers("[]", "").empty());
}

TEST(RunningScannerParse, Bytes) {
    // Decimal units multiply by 1000 and binary units by 1024; for example, 7KiB = 7 × 1024 =
    // 7168. Whitespace around the text is trimmed, but a space between number and unit gives 0. A
    // missing number or unit, nan, inf, an overflowing 1e300GiB, 0.9B and empty text all give 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1.5GiB", 1610612736},
        {"512B", 512},
        {"12kB", 12000},
        {" 3MiB\t", 3145728},
        {"2GB", 2000000000},
        {"1.5 GiB", 0},
        {"7KiB", 7168},
        {"5MB", 5000000},
        {"12", 0},
        {"GiB", 0},
        {"abcB", 0},
        {"nanGiB", 0},
        {"infMB", 0},
        {"1e300GiB", 0},
        {"0.9B", 0},
        {"", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(bytes(text), value) << "'" << text << "'";
}

TEST(RunningScannerTools, ContainersFromDocker) {
    // Memory comes from the stats line with id prefix `aaa`: 20 × 1048576 = 20971520. The recorded
    // calls show the listing ran first and then the stats.
    FakeTools fakes;
    fakes.answer("docker", psArgs, containerRow("aaa111", "web", "com.docker.compose.service=web") + "\n");
    fakes.answer("docker", statsArgs, "aaa\t20MiB / 1GiB\n");
    const auto boxes = containers();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].memory, 20971520);
    EXPECT_EQ(fakes.calls("docker"), (std::vector<std::vector<std::string>>{psArgs, statsArgs}));
}

TEST(RunningScannerTools, DockerFailuresEmptyTheirPart) {
    {
        FakeTools fakes;
        // Exit status 1 on the listing empties the result even though the text is valid, and the
        // stats command is never run.
        fakes.answer("docker", psArgs, containerRow("a", "web", "") + "\n", 1);
        EXPECT_TRUE(containers().empty());
        EXPECT_EQ(fakes.calls("docker").size(), 1u) << "no statistics after a failed listing";
    }
    {
        FakeTools fakes;
        fakes.answer("docker", psArgs, "\n\n");
        EXPECT_TRUE(containers().empty());
        EXPECT_EQ(fakes.calls("docker").size(), 1u) << "no statistics when nothing runs";
    }
    {
        FakeTools fakes;
        fakes.answer("docker", psArgs, containerRow("a", "web", "") + "\n");
        // A failing stats call keeps the container and leaves its memory at 0.
        fakes.answer("docker", statsArgs, "a\t1GiB / 2GiB\n", 1);
        const auto boxes = containers();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].memory, 0);
    }
    // All FakeTools instances are destroyed by now, so nothing answers to docker.
    EXPECT_TRUE(containers().empty()) << "no docker on the search path";
}

TEST(RunningScannerTools, SimulatorsFromXcrun) {
    // Checked before any fake exists.
    EXPECT_TRUE(bootedSimulators().empty()) << "no xcrun on the search path";
    FakeTools fakes;
    fakes.answer("xcrun", simctlArgs, R"({"devices": {"r": [{"name": "iPhone", "udid": "U1", "state": "Booted"}]}})");
    EXPECT_EQ(bootedSimulators(), (std::vector<Simulator>{{"iPhone", "U1"}}));

    FakeTools failing;
    // Valid JSON with exit status 1 still gives no simulators.
    failing.answer("xcrun", simctlArgs, R"({"devices": {"r": [{"name": "iPhone", "udid": "U1", "state": "Booted"}]}})",
                   1);
    EXPECT_TRUE(bootedSimulators().empty());
}

TEST(RunningScannerListeners, FindsARealChildListeningOnLoopback) {
    TempDir dir;
    const PerlServer server(dir);
    // TestChild runs the copied perl directly with `app` as its working directory, so the
    // listener's pid is the child's own pid.
    const TestChild child(server.argv(), {}, dir / "app");
    const int port = server.port();
    ASSERT_GT(port, 0);
    const auto found = listeners();
    // A Listener equals another only when both the pid and the port match.
    EXPECT_NE(std::find(found.begin(), found.end(), Listener{child.pid(), port}), found.end());
}

TEST(RunningScannerScan, GathersServersSimulatorsAndContainers) {
    TempDir dir;
    const PerlServer server(dir);
    const FakeAppImage app;
    // A bash copy inside the fake AppImage folder runs the server. The trailing `exit $?` keeps
    // bash from replacing itself with the server, so bash stays the server's parent.
    const TestChild terminal({app.shell.string(), "-c", "\"$@\"; exit $?", "bash", server.argv()[0],
                              server.argv()[1], server.argv()[2]},
                             {"TERM=xterm"}, dir / "app");
    const int port = server.port();
    ASSERT_GT(port, 0);

    FakeTools fakes;
    fakes.answer("xcrun", simctlArgs, R"({"devices": {"r": [{"name": "iPhone", "udid": "U1", "state": "Booted"}]}})");
    const auto row = containerRow("c1", "pg-1700000000000", "") + "\n";
    // `c1` is listed twice to test duplicate ids. Its name is the form the ordering comment below
    // calls the test-run container.
    fakes.answer("docker", psArgs, row + row + containerRow("c2", "redis", "") + "\n");
    fakes.answer("docker", statsArgs, "c1\t1MiB / 1GiB\nc2\t2MiB / 1GiB\n");

    const auto items = scan();
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);

    const auto served = std::find_if(items.begin(), items.end(), [&](const RunningItem& item) {
        // The title takes the script's name, not the `node` executable's.
        return item.kind == RunningItem::Kind::server && item.title == "server.pl \u00b7 port " + std::to_string(port);
    });
    ASSERT_NE(served, items.end()) << ::testing::PrintToString(ids);
    EXPECT_EQ(served->group, RunningItem::Group::check);
    // The origin carries the part of the mount folder's name after `.mount_`.
    EXPECT_EQ(served->origin, "started in bcap");
    EXPECT_EQ(served->folder, dir / "app");
    ASSERT_EQ(served->target.marks.size(), 1u) << "the shell in the application decides and is no target";
    EXPECT_NE(served->target.marks[0].pid, terminal.pid());
    EXPECT_TRUE(served->target.marks[0].isLive());

    EXPECT_EQ(std::count(ids.begin(), ids.end(), "container-c1"), 1) << "a repeated id is dropped";
    // Left running first (the test-run container, then the simulator with no memory), then to check.
    const auto at = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at("container-c1"), at("simulator-U1"));
    EXPECT_LT(at("simulator-U1"), at("container-c2"));
    for (const auto& item : items) {
        if (item.group == RunningItem::Group::check) {
            EXPECT_GT(at(item.id), at("simulator-U1")) << item.id;
        }
    }
}

// A server typed at the prompt of an interactive shell in a terminal, and one put in the
// background with `( ... &)`: both belong to the terminal, only the servers are targets, and a
// stop of the first ends it and leaves the shell at its prompt.
TEST(RunningScannerScan, ServersOfAnInteractiveShellBelongToItsTerminalAndTheShellIsNoTarget) {
    TempDir dir;
    const auto foreground = dir.folder("fg");
    const auto background = dir.folder("bg");
    // The first line puts a server in the background inside a subshell, in folder `bg`. The second
    // runs one in the foreground of the interactive shell, in folder `fg`.
    const PtyTerminal pyterm(dir, {"/bin/bash", "--norc", "--noprofile", "-i"},
                             {"cd " + background.string() + " && (python3 -m http.server --bind 127.0.0.1 0 &)",
                              "cd " + foreground.string() + " && python3 -m http.server --bind 127.0.0.1 0"});
    const auto ports = pyterm.ports(2);
    ASSERT_EQ(ports.size(), 2u);
    // Reads the terminal process itself, which must hold the pty master for the scan to treat it
    // as a terminal.
    const auto terminalRow = ProcessTable::read(pyterm.terminal().pid(), ::getuid());
    ASSERT_TRUE(terminalRow);
    EXPECT_TRUE(terminalRow->holdsPtyMaster());

    const auto items = scanServers();
    std::optional<Proc> shell;
    // The shell is the terminal's direct child. The last match wins, and exactly one child is
    // expected.
    for (const auto& [pid, row] : ProcessTable::current()) {
        if (row.ppid == pyterm.terminal().pid()) shell = row;
    }
    ASSERT_TRUE(shell && shell->leadsSession());
    const RunningItem* served[2] = {};
    for (const auto& item : items) {
        if (item.title != httpServer(ports[0]) && item.title != httpServer(ports[1])) continue;
        // Slot 0 is the foreground server and slot 1 the background one, told apart by their
        // working folders.
        served[item.folder == foreground ? 0 : 1] = &item;
        EXPECT_EQ(item.group, RunningItem::Group::check) << item.title;
        EXPECT_EQ(item.origin, "started in Py Term") << item.title;
        ASSERT_EQ(item.target.marks.size(), 1u) << "the server alone: " << item.title;
        const auto target = ProcessTable::read(item.target.marks[0].pid, ::getuid());
        ASSERT_TRUE(target);
        EXPECT_EQ(target->args, (std::vector<std::string>{"python3", "-m", "http.server", "--bind", "127.0.0.1", "0"}));
    }
    ASSERT_TRUE(served[0] && served[1]);
    EXPECT_EQ(served[1]->folder, background);

    // Only the foreground server is stopped, with no second argument. The background server and
    // the shell must survive.
    const auto outcomes = RunningStopper::stop({*served[0]}, nullptr);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].problem, std::nullopt);
    const auto after = scanServers();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](const RunningItem& i) { return i.id == served[0]->id; }),
              0);
    EXPECT_TRUE(withTitle(after, served[1]->title));
    // The shell is matched by pid and start time, so a reused pid would not count as the shell.
    EXPECT_TRUE((ProcessMark{shell->pid, shell->started}).isLive()) << "the shell is back at its prompt";
    EXPECT_TRUE(pyterm.terminal().running());
}

// `~/.xinitrc` as many write it: a server in the background, then the window manager (a sleep
// here) without exec. The script leads the session and is never stopped with the server.
TEST(RunningScannerScan, ASessionScriptIsNoTargetOfTheServerItStarted) {
    TempDir dir;
    const PerlServer server(dir);
    // The script backgrounds the server (`"$@"` are the PerlServer arguments from
    // Session::command), then sleeps for 600 seconds without `exec`.
    const Session session(dir, "\"$@\" &\nsleep 600\nexit 0\n", server.argv());
    const int port = server.port();
    ASSERT_GT(port, 0);

    const auto items = scanServers();
    const auto* item = withTitle(items, "server.pl \u00b7 port " + std::to_string(port));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, RunningItem::Group::check);
    EXPECT_EQ(item->origin, "started in xinit");
    ASSERT_EQ(item->target.marks.size(), 1u);
    const auto target = ProcessTable::read(item->target.marks[0].pid, ::getuid());
    ASSERT_TRUE(target);
    // The target is the copied perl itself.
    EXPECT_EQ(target->path, server.node.string());
    // The server's parent is the script, which leads the session xinit gave it and is a direct
    // child of xinit.
    const auto script = ProcessTable::read(target->ppid, ::getuid());
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->leadsSession());
    EXPECT_EQ(script->ppid, session.xinit.pid());
}

// A program written in Python that a desktop entry starts through a link, as IDLE is: a loopback
// port it holds makes no server of it.
TEST(RunningScannerScan, AProgramADesktopEntryStartsIsNoServer) {
    TempDir dir;
    const auto program = dir.file("lib/pyapp.py",
                                  "import os, socket, sys, time\n"
                                  "s = socket.socket()\n"
                                  "s.bind(('127.0.0.1', 0))\n"
                                  "s.listen()\n"
                                  "with open(sys.argv[1] + '.tmp', 'w') as out:\n"
                                  "    out.write(f'{s.getsockname()[1]}\\n')\n"
                                  "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                                  "time.sleep(600)\n");
    // The desktop entry below names the program through this link, not by its real path.
    const auto link = dir.link("bin/pyapp", program);
    const TestChild app({"/usr/bin/python3", program.string(), (dir / "port").string()},
                        {"PATH=/usr/bin:/bin", "TERM=xterm"}, dir.path());
    const auto port = testkit::awaitFile(dir / "port");
    ASSERT_FALSE(port.empty());
    // Scans again on each call and looks for any title ending in the program's port.
    const auto listed = [&] {
        const auto items = scanServers();
        return std::any_of(items.begin(), items.end(),
                           [&](const RunningItem& item) { return item.title.ends_with(" port " + port); });
    };
    {
        // The entry lives only inside this block. Once it is destroyed, the same process is listed
        // as a server.
        const DesktopEntry entry("pyapp", "Py App", link.string() + " %F");
        EXPECT_FALSE(listed());
    }
    EXPECT_TRUE(listed()) << "the same program without its entry";
}

// Vim's `:!` runs a server below the editor, whose executable is vim.basic behind Debian's
// alternatives link; the desktop entry that starts `vim` names it.
TEST(RunningScannerScan, AServerStartedInVimIsVimsByItsDesktopEntry) {
    // Skipped when vim or its desktop entry is missing, since the test depends on the real ones.
    if (!fs::exists("/usr/bin/vim") || !fs::exists("/usr/share/applications/vim.desktop")) {
        GTEST_SKIP() << "vim is not installed";
    }
    TempDir dir;
    const PtyTerminal pyterm(
        dir, {"/usr/bin/vim", "-u", "NONE", "-i", "NONE", "-n", "-c", "!python3 -m http.server --bind 127.0.0.1 0"});
    std::vector<RunningItem> items;
    const auto* item = servedIn(pyterm, items);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Vim");
    for (const auto& mark : item->target.marks) {
        const auto target = ProcessTable::read(mark.pid, ::getuid());
        ASSERT_TRUE(target);
        // No mark may be vim's own executable: only what vim started is a target.
        EXPECT_NE(fs::path(target->path).filename(), "vim.basic");
    }
}

// A program with a window on the test's own display holds a loopback port and runs a server in a
// shell of its own, as IDLE does: it is no server and no target; the server is its own item.
TEST(RunningScannerScan, AProgramWithAWindowIsNoServerButTheOwnerOfWhatItStarted) {
    const testkit::TestDisplay display;
    if (!display.isUp()) GTEST_SKIP() << display.reason();
    TempDir dir;
    // WindowedApp supplies two ports: the one the windowed program holds, and the one of the
    // server its shell started.
    const testkit::WindowedApp app(dir, display);
    const auto ports = app.ports();
    const std::string own = ports.first, shells = ports.second;
    ASSERT_NE(own, "");
    const auto items = scanServers();
    EXPECT_FALSE(std::any_of(items.begin(), items.end(), [&](const RunningItem& item) {
        return item.title.ends_with(" port " + own);
    }));
    const auto* item = withTitle(items, "python3.11 \u00b7 port " + shells);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, RunningItem::Group::check);
    EXPECT_EQ(item->origin, "started in guiapp");
    ASSERT_EQ(item->target.marks.size(), 1u);
    // The server's parent is the windowed program itself.
    EXPECT_EQ(ProcessTable::read(item->target.marks[0].pid, ::getuid())->ppid, app.app().pid());

    // The stop ends the server, and the windowed program keeps running.
    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    EXPECT_FALSE(item->target.marks[0].isLive());
    EXPECT_TRUE(app.app().running()) << "the program with its window stays";
}

// `bash`, then `set +m` and a server: the nested shell runs it in its own process group, yet it
// is a shell the user types into, never stopped with the server.
TEST(RunningScannerScan, AShellWithJobControlOffIsNoTarget) {
    TempDir dir;
    // A shell that runs no interactive shell unsets PS1, so the nested one is given its prompt.
    const PtyTerminal pyterm(dir,
                             {"/bin/bash", "--norc", "--noprofile", "-c", "PS1='$ ' bash --norc --noprofile -i; exit 0"},
                             {"set +m", "python3 -m http.server --bind 127.0.0.1 0"});
    std::vector<RunningItem> items;
    const auto* item = servedIn(pyterm, items);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Py Term");
    ASSERT_EQ(item->target.marks.size(), 1u);
    const auto server = ProcessTable::read(item->target.marks[0].pid, ::getuid());
    ASSERT_TRUE(server);
    const auto shell = ProcessTable::read(server->ppid, ::getuid());
    // The server's parent is the shell the user types into.
    ASSERT_TRUE(shell && shell->readsTerminal);
    EXPECT_EQ(shell->pgid, server->pgid) << "job control is off";

    // Stopping the server leaves the shell alive, matched by pid and start time.
    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    EXPECT_FALSE(item->target.marks[0].isLive());
    EXPECT_TRUE((ProcessMark{shell->pid, shell->started}).isLive()) << "the shell is back at its prompt";
}

// The terminal's own command is the server (`xterm -e`, `tmux new -d`): it leads the terminal's
// session, and stopping it is what closing the terminal would do.
TEST(RunningScannerScan, AServerThatIsTheTerminalsCommandIsStopped) {
    TempDir dir;
    // The server is the only command of the terminal, so no shell stands between them.
    const PtyTerminal pyterm(dir, {"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "0"});
    std::vector<RunningItem> items;
    const auto* item = servedIn(pyterm, items);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Py Term");
    EXPECT_EQ(item->stopElsewhere, std::nullopt);
    ASSERT_EQ(item->target.marks.size(), 1u);
    // The server leads the terminal's session, and it is still the target.
    EXPECT_TRUE(ProcessTable::read(item->target.marks[0].pid, ::getuid())->leadsSession());
    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    EXPECT_TRUE(pyterm.terminal().running());
}

// `python3` typed at a terminal's prompt, and at its prompt a server started with subprocess:
// Stop ends the server alone, and the prompt still answers with what the user made in it.
TEST(RunningScannerScan, APythonPromptThatStartedAServerIsNeverStopped) {
    TempDir dir;
    const PtyTerminal pyterm(dir, {"/bin/bash", "--norc", "--noprofile", "-i"}, {"python3"});
    std::optional<Proc> prompt;
    // Polls until a process whose argv is exactly `python3` and which reads the terminal appears.
    ASSERT_TRUE(probe::eventually([&] {
        for (const auto& [pid, row] : ProcessTable::current()) {
            if (row.args == std::vector<std::string>{"python3"} && row.readsTerminal) prompt = row;
        }
        return prompt.has_value();
    }));
    EXPECT_TRUE(RunningRules::isPrompt(*prompt));
    // Starts a server as a child of the prompt, and leaves `results` in the prompt's namespace to
    // prove later that the prompt survived.
    pyterm.type("import subprocess, sys; p = subprocess.Popen([sys.executable, '-m', 'http.server', '--bind', "
                "'127.0.0.1', '0']); results = [1, 2, 3]");
    std::vector<RunningItem> items;
    const auto* item = servedIn(pyterm, items);
    ASSERT_TRUE(item);
    // The origin names the prompt by its interpreter's executable, not by the terminal.
    EXPECT_EQ(item->origin, "started in python3.11");
    EXPECT_EQ(item->stopElsewhere, std::nullopt);
    ASSERT_EQ(item->target.marks.size(), 1u) << "the server alone";
    EXPECT_EQ(ProcessTable::read(item->target.marks[0].pid, ::getuid())->ppid, prompt->pid);

    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    EXPECT_FALSE(item->target.marks[0].isLive());
    const auto answer = dir / "answer";
    // 1 + 2 + 3 = 6 is written only if the prompt is alive and still holds `results`.
    pyterm.type("open('" + answer.string() + "', 'w').write(str(sum(results)) + '\\n')");
    EXPECT_EQ(testkit::awaitFile(answer), "6") << "the prompt answers, its results kept";
}

// A script that runs another which starts its server again whenever it ends (`sh dev.sh`, whose
// `./serve.sh` loops): a stop ends the server and both scripts, so nothing brings it back.
TEST(RunningScannerScan, AShellLoopThatRestartsItsServerIsStoppedWhole) {
    TempDir dir;
    const auto work = dir.folder("work");
    // `dev.sh` is run through sh and runs `./serve.sh`, which has a shebang and execute rights and
    // restarts the server in an endless loop.
    dir.file("work/dev.sh", "./serve.sh\necho stopped\n");
    const auto serve = dir.file("work/serve.sh",
                                "#!/bin/sh\nwhile :; do python3 -m http.server --bind 127.0.0.1 0; done\n");
    fs::permissions(serve, fs::perms::owner_all);
    const PtyTerminal pyterm(dir, {"/bin/bash", "--norc", "--noprofile", "-i"}, {"cd " + work.string(), "sh dev.sh"});
    std::vector<RunningItem> items;
    const auto* item = servedIn(pyterm, items);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Py Term");
    // The marks run from the outer script to the server. `serve.sh` appears as `/bin/sh
    // ./serve.sh` because the kernel runs its shebang interpreter.
    EXPECT_EQ(commandsOf(*item), (std::vector<std::vector<std::string>>{
                            {"sh", "dev.sh"},
                            {"/bin/sh", "./serve.sh"},
                            {"python3", "-m", "http.server", "--bind", "127.0.0.1", "0"}}))
        << "both scripts and the server";

    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    for (const auto& mark : item->target.marks) EXPECT_FALSE(mark.isLive()) << mark.pid;
    // Waits long enough for the loop to have restarted the server if it were still alive. The
    // terminal having printed only one port shows that no new server started.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(pyterm.ports(1).size(), 1u) << "no server started again";
}

// A loop that starts its server again as the terminal's own command (`xterm -e sh -c 'while …'`,
// `tmux new "sh -c '…'"`): a stop ends the loop with the server, as closing the terminal would.
// With another program of its own beside the server, the loop is not Stop's to end, and a stop
// never says it stopped.
TEST(RunningScannerScan, ATerminalsOwnLoopGoesWithItsServer) {
    const std::string loop = "while :; do python3 -m http.server --bind 127.0.0.1 0; sleep 0.5; done";
    {
        TempDir dir;
        // The loop is the terminal's own command, so it leads the session, and both it and the
        // server are targets.
        const PtyTerminal pyterm(dir, {"/bin/sh", "-c", loop});
        std::vector<RunningItem> items;
        const auto* item = servedIn(pyterm, items);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->origin, "started in Py Term");
        EXPECT_EQ(item->stopElsewhere, std::nullopt);
        EXPECT_EQ(commandsOf(*item), (std::vector<std::vector<std::string>>{
                                {"/bin/sh", "-c", loop}, {"python3", "-m", "http.server", "--bind", "127.0.0.1", "0"}}))
            << "the loop and its server";

        EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
        for (const auto& mark : item->target.marks) EXPECT_FALSE(mark.isLive()) << mark.pid;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Waits for one second; the loop's own half-second pause would otherwise have printed a
        // new port by then.
        EXPECT_EQ(pyterm.ports(1).size(), 1u) << "no server started again";
        EXPECT_TRUE(pyterm.terminal().running());
    }
    {
        TempDir dir;
        // The `sleep 60` started beside the loop means the loop has other work of its own. Only
        // the server is marked, and the stop is refused with the `stopElsewhere` text.
        const PtyTerminal pyterm(dir, {"/bin/sh", "-c", "sleep 60 & " + loop});
        std::vector<RunningItem> items;
        const auto* item = servedIn(pyterm, items);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->stopElsewhere, "Stop can't end it safely: stop it in Py Term.");
        ASSERT_EQ(item->target.marks.size(), 1u) << "the server alone";
        // The refusal comes back as the outcome's problem, and the server is left untouched.
        EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, item->stopElsewhere);
        EXPECT_TRUE(item->target.marks[0].isLive()) << "nothing signalled";
    }
}

// A watcher that starts its server again whenever a file changes, as the terminal's own command
// (`tmux new "node --watch server.js"`): a stop ends the watcher with the server, so the next save
// brings nothing back.
TEST(RunningScannerScan, ATerminalsOwnWatcherGoesWithItsServer) {
    const std::string node = "/usr/bin/node";
    if (!fs::exists(node)) GTEST_SKIP() << "node is not installed";
    TempDir dir;
    const std::string server = dir.file("server.js",
                                        "const s = require('http').createServer((q, r) => r.end());\n"
                                        "s.listen(0, '127.0.0.1', () => console.log('port ' + s.address().port));\n");
    // `node --watch` is the terminal's command. It runs the server as a child and restarts it
    // whenever the file changes.
    const PtyTerminal pyterm(dir, {node, "--watch", server});
    const auto ports = pyterm.ports(1);
    ASSERT_EQ(ports.size(), 1u);
    const auto items = scanServers();
    const auto* item = withTitle(items, "server.js \u00b7 port " + std::to_string(ports[0]));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->origin, "started in Py Term");
    EXPECT_EQ(item->stopElsewhere, std::nullopt);
    // The watcher is listed first, then the server, which node runs without `--watch`.
    EXPECT_EQ(commandsOf(*item), (std::vector<std::vector<std::string>>{{node, "--watch", server}, {node, server}}))
        << "the watcher and its server";

    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    for (const auto& mark : item->target.marks) EXPECT_FALSE(mark.isLive()) << mark.pid;
    // Appending a newline is a change to the file that would trigger a restart if the watcher were
    // still alive.
    std::ofstream(server, std::ios::app) << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(pyterm.ports(1).size(), 1u) << "no server started again";
}

// A daemon (setsid -f) with three forked workers on its listening socket and a child it never
// reaped: one server, whose stop ends the master and then the workers it left behind.
TEST(RunningScannerScan, AMasterAndItsWorkersAreOneServerAndAStopEndsThemAll) {
    TempDir dir;
    // The script forks and its first process exits, so the launcher does not wait on the daemon,
    // which then calls `setsid`. The daemon binds, forks three workers that accept on the shared
    // socket, and forks one child that exits at once and is never reaped. It writes `port master
    // w1 w2 w3` through a `.tmp` rename.
    const auto script = dir.file("prefork.py",
                                 "import os, socket, sys, time\n"
                                 "if os.fork():\n"
                                 "    os._exit(0)\n"
                                 "os.setsid()\n"
                                 "s = socket.socket()\n"
                                 "s.bind(('127.0.0.1', 0))\n"
                                 "s.listen()\n"
                                 "workers = []\n"
                                 "for _ in range(3):\n"
                                 "    pid = os.fork()\n"
                                 "    if pid == 0:\n"
                                 "        while True:\n"
                                 "            s.accept()[0].close()\n"
                                 "    workers.append(pid)\n"
                                 "if os.fork() == 0:\n"
                                 "    os._exit(0)\n"
                                 "with open(sys.argv[1] + '.tmp', 'w') as out:\n"
                                 "    out.write(' '.join(map(str, [s.getsockname()[1], os.getpid(), *workers])) + '\\n')\n"
                                 "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                                 "time.sleep(600)\n");
    const TestChild launcher({"/usr/bin/python3", script.string(), (dir / "pids").string()},
                             {"PATH=/usr/bin:/bin", "TERM=xterm"}, dir.path());
    std::istringstream text(testkit::awaitFile(dir / "pids"));
    int port = 0;
    std::vector<ProcessMark> marks;
    text >> port;
    // A pid is kept only if it can still be read. Its mark records start data, so a later reuse of
    // that pid does not count as alive.
    for (std::int32_t pid = 0; text >> pid;) {
        if (const auto row = ProcessTable::read(pid, ::getuid()))
            marks.push_back({pid, row->started, row->startTicks});
    }
    // The test started them all: none outlives it.
    const auto cleanup = std::unique_ptr<void, std::function<void(void*)>>(reinterpret_cast<void*>(1), [&](void*) {
        for (const auto& mark : marks) {
            if (mark.isLive()) ::kill(mark.pid, SIGKILL);
        }
    });
    ASSERT_EQ(marks.size(), 4u);

    const auto items = scanServers();
    ASSERT_EQ(std::count_if(items.begin(), items.end(),
                            [&](const RunningItem& i) { return i.title.ends_with(" port " + std::to_string(port)); }),
              1);
    const auto* item = withTitle(items, "prefork.py \u00b7 port " + std::to_string(port));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->group, RunningItem::Group::check) << "it made a session of its own: nobody left it behind";
    // Only the master is marked. The three workers are recorded separately, and the stop ends them
    // after the master.
    EXPECT_EQ(item->target.marks, std::vector<ProcessMark>{marks[0]});
    EXPECT_EQ(item->target.workers.size(), 3u);
    EXPECT_EQ(item->stopElsewhere, std::nullopt);

    EXPECT_EQ(RunningStopper::stop({*item}, nullptr)[0].problem, std::nullopt);
    for (const auto& mark : marks) EXPECT_FALSE(mark.isLive()) << mark.pid;
}

TEST(RunningScannerDesktop, NamesFromEntriesInPrecedence) {
    TempDir dir;
    const auto entry = [&](const std::string& path, const std::string& body) {
        // Every entry starts with a comment line and the `[Desktop Entry]` and `Type=Application`
        // header.
        dir.file(path, "# comment\n[Desktop Entry]\nType=Application\n" + body);
    };
    entry("high/applications/sakura.desktop", "Name=Sakura\nName[fr]=Saké\nExec=sakura %U\n");
    entry("low/applications/sakura.desktop", "Name=Hidden by the higher one\nExec=sakura\n");
    entry("high/applications/ghost.desktop", "Name=Ghost\nHidden=true\nExec=ghost\n");
    entry("low/applications/ghost.desktop", "Name=Ghost below\nExec=ghost\n");
    entry("high/applications/kde/konsole.desktop", "Name = Konsole\nExec=konsole\n");
    entry("low/applications/terminator.desktop",
          "Name=Terminator\nTryExec=/usr/bin/terminator-launch\nExec=env GTK_THEME=Adwaita terminator\n"
          "[Desktop Action new]\nName=New\nExec=other\n");
    entry("low/applications/shutter.desktop", "Name=Shutter\nExec=\"/usr/bin/perl\" /usr/share/shutter/shutter\n");
    entry("low/applications/aa.desktop", "Name=First\nExec=dup\n");
    entry("low/applications/zz.desktop", "Name=Second\nExec=dup\n");
    entry("low/applications/spaced.desktop", "Name=Spaced\nExec=\"/opt/My\\sApp/my app\" --x\n");
    dir.file("low/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nExec=web\n");
    dir.file("low/applications/readme.txt", "[Desktop Entry]\nType=Application\nName=Text\nExec=text\n");
    entry("low/applications/nameless.desktop", "Exec=nameless\n");

    // The expected names, traced entry by entry. The high folder's sakura hides the low one, and
    // `Name[fr]` is ignored. A high ghost with `Hidden=true` hides the low ghost too. Konsole is
    // found in a subfolder, with spaces around `=` trimmed. Terminator gets names from both its
    // `TryExec` basename and its `Exec` command after the `env` assignment, while the action's
    // `Exec` is ignored. Shutter's quoted perl runner is skipped for its script. `dup` goes to
    // `aa` before `zz`. The Link entry, the `.txt` file and the entry without a Name give nothing.
    const RunningRules::AppNames expected{
        {"sakura", "Sakura"},     {"konsole", "Konsole"},   {"terminator", "Terminator"},
        {"terminator-launch", "Terminator"}, {"shutter", "Shutter"}, {"dup", "First"},
        {"my app", "Spaced"},
    };
    // The list is in precedence order, and the folder that does not exist is skipped.
    EXPECT_EQ(desktopNames({dir / "high", dir / "missing", dir / "low"}), expected);
}

// Menus keep their entries a few folders down: a deeper tree costs nothing more.
TEST(RunningScannerDesktop, ADeepTreeCostsOnlyItsFirstLevels) {
    TempDir dir;
    dir.file("share/applications/kde/konsole.desktop",
             "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
    // Builds 10,000 nested folders under `applications`. The helper returns a descriptor, negative
    // on failure, which is closed once checked.
    const int deepest = testkit::nest(dir.folder("share/applications/deep"), 10'000, "d");
    ASSERT_GE(deepest, 0);
    ::close(deepest);
    // `peakGrowth` runs the lookup in a child and reports its peak memory growth. The child exits
    // with status 2 on wrong names, which leaves the result empty.
    const auto growth = testkit::peakGrowth([&] {
        if (desktopNames({dir / "share"}) != RunningRules::AppNames{{"konsole", "Konsole"}})
            std::_Exit(2);
    });
    ASSERT_TRUE(growth) << "the names were wrong, or the child could not tell";
    // `50 << 20` is 52428800 bytes, or 50 MiB.
    EXPECT_LT(*growth, 50 << 20);
}

TEST(RunningScannerDesktop, RealPathsThroughLinksAndNoRunners) {
    TempDir dir;
    const auto vim = dir.file("bin/vim.basic");
    fs::permissions(vim, fs::perms::owner_all);
    // Two links deep: `bin/vim` points to `alternatives/vim`, which points to `vim.basic`.
    dir.link("alternatives/vim", vim);
    dir.link("bin/vim", dir / "alternatives/vim");
    const auto idle = dir.file("lib/idle-python3.11");
    dir.link("bin/idle", idle);
    const auto entry = [&](const std::string& id, const std::string& body) {
        dir.file("share/applications/" + id + ".desktop", "[Desktop Entry]\nType=Application\n" + body);
    };
    entry("vim", "Name=Vim\nTryExec=vim\nExec=vim %F\n");
    entry("idle", "Name=IDLE\nExec=/usr/bin/python3 " + (dir / "bin/idle").string() + " -n\n");
    entry("python", "Name=Python (v3.11)\nExec=/usr/bin/python3.11\n");
    entry("shell", "Name=Shell\nExec=sh -c \"exec thing\"\n");
    entry("gone", "Name=Gone\nExec=" + (dir / "bin/gone").string() + "\n");

    // The expected names, traced entry by entry. `TryExec=vim` is looked up on the given search
    // path, so the real `vim.basic` is also named Vim. IDLE's python3 runner is skipped, and its
    // script gives `idle` plus the link's real target. The bare interpreter and the `sh -c` entry
    // give nothing. `gone` keeps only its basename, since it has no real file.
    const RunningRules::AppNames expected{
        {"vim", "Vim"}, {fs::canonical(vim).string(), "Vim"}, {"idle", "IDLE"},
        {fs::canonical(idle).string(), "IDLE"}, {"gone", "Gone"},
    };
    // The second argument is the search path used to resolve bare command names such as `vim`.
    EXPECT_EQ(desktopNames({dir / "share"}, {(dir / "bin").string()}), expected);
}

TEST(RunningScannerDesktop, ExecWords) {
    // Words split on whitespace, with double quotes grouping words. Backslash-escaped quotes stay
    // inside their word, an empty quoted word `""` is kept, and empty text gives no words.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"kitty", {"kitty"}},
        {"  code  --new-window %F ", {"code", "--new-window", "%F"}},
        {R"("/opt/My App/app" --title "a \"b\"" "")", {"/opt/My App/app", "--title", "a \"b\"", ""}},
        {"", {}},
    };
    for (const auto& [exec, words] : cases) EXPECT_EQ(execWords(exec), words) << exec;
}
