/*
 * Tests the launch helpers: picking a process id out of `--replace` arguments, waiting for a
 * process to end, forcing Qt's xcb platform, and describing why no X display can be reached.
 * Forked children that sleep give processes that end at once or stay. `ScopedEnv` sets
 * `QT_QPA_PLATFORM` and `DISPLAY` for one loop pass only, restoring them when the pass ends, so
 * cases never leak into each other.
 */
#include "shell/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brindlecap {
namespace {

using namespace std::chrono_literals;

TEST(Launch, ReplaceNamesAProcessId) {
    struct Case {
        QStringList arguments;
        std::optional<pid_t> pid;
    };
    const QString self = QString::number(::getpid());
    // A pid is expected only for a positive number other than 1 and this process's own id, given
    // as the next argument or after '='. 99999999999 is too large for pid_t, and a missing value
    // yields nothing.
    const Case cases[] = {
        {{"brindlecap"}, std::nullopt},
        {{"brindlecap", "--replace", "4242"}, 4242},
        {{"brindlecap", "--replace=4242"}, 4242},
        {{"brindlecap", "--replace", "1"}, std::nullopt},
        {{"brindlecap", "--replace", "0"}, std::nullopt},
        {{"brindlecap", "--replace", "-5"}, std::nullopt},
        {{"brindlecap", "--replace", "12ab"}, std::nullopt},
        {{"brindlecap", "--replace", "99999999999"}, std::nullopt},
        {{"brindlecap", "--replace", self}, std::nullopt},
        {{"brindlecap", "--replace"}, std::nullopt},
        {{"brindlecap", "--other"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the arguments joined by spaces, to tell the cases apart.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(Launch::replacedProcess(c.arguments), c.pid);
    }
}

// The child sleeps, then calls _exit(0) so it skips the test framework's exit handlers. The parent
// gets the child's pid, or -1 if fork failed, which the callers' ASSERT_GT checks.
pid_t child(int seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sleep(unsigned(seconds));
        ::_exit(0);
    }
    return pid;
}

TEST(Launch, WaitsForTheReplacedProcessToEnd) {
    const pid_t quick = child(0);
    ASSERT_GT(quick, 0);
    // It ends (and stays unreaped) while we wait: that counts as ended.
    EXPECT_TRUE(Launch::waitForExit(quick, Launch::replaceWait));
    ::waitpid(quick, nullptr, 0);
    // Once reaped, the pid no longer exists, so even a 10 ms wait must report it ended.
    EXPECT_TRUE(Launch::waitForExit(quick, 10ms)) << "gone already";
}

TEST(Launch, GivesUpOnAProcessThatStays) {
    const pid_t slow = child(30);
    ASSERT_GT(slow, 0);
    // The child sleeps 30 s, so a 50 ms wait must give up; it is then killed and reaped so no
    // zombie outlives the test.
    EXPECT_FALSE(Launch::waitForExit(slow, 50ms));
    ::kill(slow, SIGKILL);
    ::waitpid(slow, nullptr, 0);
}

// Sets an environment variable for the life of the object (unsets it for none), then puts back
// what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would restore the variable a second time in its own destructor.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Launch, UsesX11WhateverThePlatformVariableSays) {
    // Unset, empty, plain wayland and a platform list must all end up as exactly "xcb".
    for (const char* chosen : {static_cast<const char*>(nullptr), "", "wayland", "wayland;xcb"}) {
        const ScopedEnv platform("QT_QPA_PLATFORM", chosen);
        Launch::useX11();
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb") << (chosen ? chosen : "(unset)");
    }
}

// The cases treat :64 as unreachable, which an X server at :64 would contradict.
TEST(Launch, SaysWhenNoDisplayCanBeReached) {
    if (std::filesystem::exists("/tmp/.X11-unix/X64") || std::filesystem::exists("/tmp/.X64-lock"))
        GTEST_SKIP() << "an X server runs at :64 here";
    const std::string notSet =
        "Brindlecap needs an X11 display and DISPLAY is not set "
        "(under Wayland it runs through XWayland; headless, through xvfb-run).";
    struct Case {
        const char* platform;
        const char* display;
        std::vector<const char*> arguments;
        std::optional<std::string> problem;
    };
    // Arguments outrank the environment for both display and platform. A `-display` with no value
    // falls back to the environment, and any platform other than xcb reports no problem.
    const Case cases[] = {
        {"xcb", nullptr, {}, notSet},
        {"xcb", "", {}, notSet},
        {"xcb", ":64", {}, "Brindlecap can't reach the X display :64."},
        {"xcb", ":64.0", {}, "Brindlecap can't reach the X display :64.0."},
        {"xcb", "not a display", {}, "Brindlecap can't reach the X display not a display."},
        // Qt's own arguments name the display and the platform before the environment does.
        {"xcb", nullptr, {"--display", ":64"}, "Brindlecap can't reach the X display :64."},
        {"xcb", ":65", {"-display", ":64"}, "Brindlecap can't reach the X display :64."},
        {"xcb", nullptr, {"-display"}, notSet},
        {"xcb", nullptr, {"-platform", "offscreen"}, std::nullopt},
        {"offscreen", nullptr, {}, std::nullopt},
        {"offscreen", ":64", {}, std::nullopt},
        {"offscreen", nullptr, {"--platform", "xcb"}, notSet},
        {"wayland", ":64", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // argv starts with the program name, as main receives it, and its size is passed as argc.
        std::vector<const char*> argv{"brindlecap"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(std::string(c.platform) + " DISPLAY=" + (c.display ? c.display : "(unset)") +
                     " " + std::to_string(c.arguments.size()) + " arguments");
        const ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        const ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(Launch::missingDisplay(int(argv.size()), argv.data()), c.problem);
    }
}

}  // namespace
}  // namespace brindlecap
