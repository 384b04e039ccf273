/*
 * Tests Shell::run and Shell::find using small shell scripts that FakeTools writes and run then
 * finds by name. The tests check exit status, captured output, the environment a tool sees, and
 * how time-outs and stop requests end a tool and any children it left running. Statuses follow
 * shell conventions: 127 when the tool is not found, 126 when it cannot be started, and 128 plus
 * the signal number when a signal ends it. Each test builds its own FakeTools.
 */
#include "corvale/shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "kit/fake_tools.h"
#include "process_probe.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::FakeTools;
using testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// Reads the steady clock, so a change to the system time cannot skew the duration checks.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether a process we started has gone (reaped by us or by whoever adopted it).
bool gone(pid_t pid) { return !probe::running(pid); }

// A missing or empty file leaves pid at 0, because pid starts at 0 and a failed extraction also
// stores 0. Callers check for a value above 0.
pid_t readPid(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

}  // namespace

// A name found in no folder must give status 127 and a message naming the tool. No process is
// started, so stdout is empty and timedOut stays false.
TEST(ShellRun, MissingToolIs127WithoutStartingAnything) {
    const auto r = Shell::run("brindlecap-no-such-tool", {"x"}, 5);
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.stderr, "brindlecap-no-such-tool not found");
    EXPECT_TRUE(r.stdout.empty());
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.ok());
}

// Folders are searched in the given order. A folder or a non-executable file with the right name
// is passed over, so of the two executables in c and d, the one in c wins.
TEST(ShellRun, FindSkipsFoldersAndNonExecutablesAndTakesTheFirstExecutable) {
    TempDir dir;
    dir.folder("a/tool");                       // a folder with the tool's name
    dir.file("b/tool", "#!/bin/sh\n");           // not executable
    const auto c = dir.file("c/tool", "#!/bin/sh\n");
    // owner_all gives the owner read, write and execute, which is enough for the test user to run
    // the file.
    fs::permissions(c, fs::perms::owner_all);
    const auto d = dir.file("d/tool", "#!/bin/sh\n");
    fs::permissions(d, fs::perms::owner_all);
    const std::vector<std::string> folders{(dir / "a").string(), (dir / "b").string(), (dir / "c").string(),
                                           (dir / "d").string()};
    EXPECT_EQ(Shell::find("tool", folders), c);
    EXPECT_EQ(Shell::find("c/tool", {dir.path().string()}), c) << "a name with a slash is appended like any";
    // With no folders to search, nothing is found whatever the name.
    EXPECT_EQ(Shell::find("tool", {}), std::nullopt);
}

// The tool exists, so the 126 comes from the missing working folder. stderr holds the system's
// text for that error, not anything the script printed.
TEST(ShellRun, MissingWorkingFolderIs126WithTheSystemMessage) {
    FakeTools fakes;
    fakes.script("tool", "echo ran");
    const auto r = Shell::run("tool", {}, 5, fs::path("/nonexistent/brindlecap"));
    EXPECT_EQ(r.status, 126);
    EXPECT_EQ(r.stderr, "No such file or directory");
    EXPECT_TRUE(r.stdout.empty());
}

TEST(ShellRun, NotAnExecutableIs126) {
    FakeTools fakes;
    // The bytes begin like an ELF header but are not a valid program. Once made executable, the
    // tool is found, but the system refuses to run it.
    std::ofstream(fakes.folder() / "garbage") << "\x7f" "ELF nonsense";
    fs::permissions(fakes.folder() / "garbage", fs::perms::owner_all);
    const auto r = Shell::run("garbage", {}, 5);
    EXPECT_EQ(r.status, 126);
    EXPECT_FALSE(r.stderr.empty());
}

// text() keeps stdout byte for byte, while lines() drops empty lines but keeps inner spaces.
// stderr loses its surrounding blanks and empty lines, and exit 3 makes ok() false.
TEST(ShellRun, OutputLinesTextAndTrimmedErrors) {
    FakeTools fakes;
    fakes.script("tool", "printf 'one\\n\\n  two \\n'; printf '  oops\\n\\n' >&2; exit 3");
    const auto r = Shell::run("tool", {}, 5);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.text(), "one\n\n  two \n");
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"one", "  two "}));
    EXPECT_EQ(r.stderr, "oops");
    EXPECT_FALSE(r.ok());
}

// The raw stdout keeps the invalid 0xFF byte. text() and stderr replace each invalid byte with
// U+FFFD, which is EF BF BD in UTF-8; a lone lead byte before x is replaced the same way.
TEST(ShellRun, InvalidUtf8BecomesReplacementCharacters) {
    FakeTools fakes;
    fakes.script("tool", "printf 'a\\377b\\n'; printf '\\300x' >&2");
    const auto r = Shell::run("tool", {}, 5);
    EXPECT_EQ(r.stdout, "a\xff" "b\n");
    EXPECT_EQ(r.text(), "a\xEF\xBF\xBD" "b\n");
    EXPECT_EQ(r.stderr, "\xEF\xBF\xBDx");
}

// Spaces, a dollar sign, quotes and an empty string all reach the tool unchanged, so no shell
// word-splits or expands the arguments.
TEST(ShellRun, ArgumentsArePassedAsAVector) {
    FakeTools fakes;
    fakes.answer("tool", {"a b", "$HOME", "'\"", ""}, "matched\n");
    const auto r = Shell::run("tool", {"a b", "$HOME", "'\"", ""}, 5);
    EXPECT_EQ(r.text(), "matched\n");
    EXPECT_EQ(fakes.calls("tool"), (std::vector<std::vector<std::string>>{{"a b", "$HOME", "'\"", ""}}));
}

// The tool prints its environment. The variables are set in this process just before the run and
// removed right after it.
TEST(ShellRun, ControlledEnvironment) {
    FakeTools fakes;
    fakes.script("tool", "env");
    ::setenv("CLAUDE_SECRET", "x", 1);
    ::setenv("CLAUDECODE", "1", 1);
    ::setenv("CLAUDE_CONFIG_DIR", "/home/u/altclaude", 1);
    ::setenv("CLAUDE_CONFIG_DIRECTORY", "y", 1);
    ::setenv("claude_lower", "kept", 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    ::setenv("GIT_OPTIONAL_LOCKS", "1", 1);
    const auto lines = Shell::run("tool", {}, 5).lines();
    ::unsetenv("CLAUDE_SECRET");
    ::unsetenv("CLAUDECODE");
    ::unsetenv("CLAUDE_CONFIG_DIR");
    ::unsetenv("CLAUDE_CONFIG_DIRECTORY");
    ::unsetenv("claude_lower");
    ::unsetenv("LC_ALL");
    ::unsetenv("GIT_OPTIONAL_LOCKS");
    // Matches whole lines, so a variable only counts with exactly this name and value.
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    std::string path;
    // Joins effectivePath with colons, the form PATH takes, so it can be compared with what the
    // tool saw.
    for (const auto& f : Shell::effectivePath()) path += (path.empty() ? "" : ":") + f;
    EXPECT_TRUE(has("claude_lower=kept"));
    // LC_ALL was set to de_DE.UTF-8 above, yet C is expected: the locale and the git settings are
    // forced whatever the caller had.
    EXPECT_TRUE(has("LC_ALL=C"));
    EXPECT_TRUE(has("GIT_OPTIONAL_LOCKS=0"));
    EXPECT_TRUE(has("GIT_TERMINAL_PROMPT=0"));
    EXPECT_TRUE(has("PATH=" + path));
    // The folder of the user's Claude Code login reaches `claude`; every other CLAUDE* stays back.
    EXPECT_TRUE(has("CLAUDE_CONFIG_DIR=/home/u/altclaude"));
    // Checking the prefix with the = sign also holds back CLAUDE_CONFIG_DIRECTORY. The check is
    // case-sensitive, which is why claude_lower is kept.
    for (const auto& line : lines)
        EXPECT_FALSE(line.starts_with("CLAUDE") && !line.starts_with("CLAUDE_CONFIG_DIR=")) << line;
}

// About a megabyte goes to stderr before anything reaches stdout. If run read one stream to its
// end before the other, the script would block on a full pipe and hit the 20-second time-out,
// which would make ok() false.
TEST(ShellRun, BothStreamsAreDrainedTogether) {
    FakeTools fakes;
    fakes.script("tool", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; head -c 1000 /dev/zero >&2");
    const auto r = Shell::run("tool", {}, 20);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.stdout.size(), 1'000'000u);
}

TEST(ShellRun, TimeOutKeepsWhatWasPrinted) {
    FakeTools fakes;
    fakes.script("tool", "echo early; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    // The script prints and then replaces itself with sleep, so SIGTERM reaches sleep directly and
    // the status is 128 plus SIGTERM. The call must return within the time-out plus
    // Shell::killGrace.
    const auto r = Shell::run("tool", {}, 0.5);
    EXPECT_LT(secondsSince(start), 0.5 + Shell::killGrace);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.text(), "early\n");
    EXPECT_EQ(r.status, 128 + SIGTERM);
}

// The trap exits 0, so the status alone would look like success. timedOut still keeps ok() false,
// and the trap's output is kept.
TEST(ShellRun, ExitingCleanlyAfterTheTimeOutIsStillNotOk) {
    FakeTools fakes;
    fakes.script("tool", "trap 'echo bye; exit 0' TERM; sleep 30 & wait");
    const auto r = Shell::run("tool", {}, 0.3);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.text(), "bye\n");
}

// The time-out bounds the call whatever the tool does: the table holds tools that ignore SIGTERM
// or leave a child holding the output pipe after they exit.
TEST(ShellRun, TimeOutBoundsTheCallAndLeavesNoProcessBehind) {
    // ok is what ok() must return. Every row times out, so it is false in all three rows.
    struct Case {
        const char* name;
        const char* body;
        bool ok;
    };
    // Each script stores the pid of a background sleep in $FAKE_DIR/pid. That sleep either ignores
    // TERM or outlives the script while holding its output.
    const Case cases[] = {
        {"ignores TERM", "trap '' TERM; sleep 30 & echo $! > \"$FAKE_DIR/pid\"; wait; wait; wait", false},
        {"grandchild holds the pipe", "sleep 30 & echo $! > \"$FAKE_DIR/pid\"; echo hi", false},
        {"grandchild ignores TERM", "(trap '' TERM; exec sleep 30) & echo $! > \"$FAKE_DIR/pid\"; echo hi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fakes;
        fakes.script("tool", c.body);
        const auto start = std::chrono::steady_clock::now();
        const auto r = Shell::run("tool", {}, 0.5);
        const double took = secondsSince(start);
        // One second of slack on top of the time-out and killGrace. A run that waited for the
        // 30-second sleep would fail this clearly.
        EXPECT_LT(took, 0.5 + Shell::killGrace + 1.0);
        EXPECT_TRUE(r.timedOut);
        EXPECT_EQ(r.ok(), c.ok);
        const pid_t pid = readPid(fakes.folder() / "pid");
        ASSERT_GT(pid, 0);
        // The grandchild must be ended as well, even when it ignores TERM or outlives the script.
        EXPECT_TRUE(gone(pid));
    }
}

// Sixteen threads each pass their own index. Each must get back exactly its own number, so no
// output leaks between concurrent runs.
TEST(ShellRun, ConcurrentRunsAreIndependent) {
    FakeTools fakes;
    fakes.script("tool", "echo \"$1\"");
    std::vector<std::jthread> threads;
    std::vector<std::string> outputs(16);
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] { outputs[i] = Shell::run("tool", {std::to_string(i)}, 10).text(); });
    }
    // Clearing the vector joins every jthread before outputs is read.
    threads.clear();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(outputs[i], std::to_string(i) + "\n");
}

TEST(ShellRun, StopRequestEndsTheToolPromptly) {
    FakeTools fakes;
    // echo $$ followed by exec keeps the same pid for sleep, so the stored pid is the very process
    // that must be ended.
    fakes.script("tool", "echo $$ > \"$FAKE_DIR/pid\"; exec sleep 30");
    std::stop_source source;
    const auto start = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        source.request_stop();
    });
    CommandResult r;
    {
        // The scope makes the token govern runs made inside it. A stop 300 ms in must end a
        // 60-second run well within 3 seconds, and the stop is reported through timedOut.
        CancelScope scope(source.get_token());
        r = Shell::run("tool", {}, 60);
    }
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_TRUE(r.timedOut);
    EXPECT_TRUE(gone(readPid(fakes.folder() / "pid")));

    // Already stopped: the tool is ended at once.
    const auto again = Shell::run("tool", {}, 60, std::nullopt, source.get_token());
    EXPECT_TRUE(again.timedOut);
}
