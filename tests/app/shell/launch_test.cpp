#include "shell/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace brindlecap {
namespace {

using namespace std::chrono_literals;

TEST(Launch, ReplaceNamesAProcessId) {
    struct Case {
        QStringList arguments;
        std::optional<pid_t> pid;
    };
    const QString self = QString::number(::getpid());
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
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(Launch::replacedProcess(c.arguments), c.pid);
    }
}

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
    EXPECT_TRUE(Launch::waitForExit(quick, 10ms)) << "gone already";
}

TEST(Launch, GivesUpOnAProcessThatStays) {
    const pid_t slow = child(30);
    ASSERT_GT(slow, 0);
    EXPECT_FALSE(Launch::waitForExit(slow, 50ms));
    ::kill(slow, SIGKILL);
    ::waitpid(slow, nullptr, 0);
}

TEST(Launch, NeedsADisplayOnX11Only) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string savedPlatform = platform ? platform : "";

    ::unsetenv("QT_QPA_PLATFORM");
    Launch::preferX11();
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
    ::unsetenv("DISPLAY");
    EXPECT_TRUE(Launch::missingDisplay());
    ::setenv("DISPLAY", ":7", 1);
    EXPECT_FALSE(Launch::missingDisplay());
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Launch::preferX11();
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen") << "the user's choice stays";
    EXPECT_FALSE(Launch::missingDisplay());

    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
}

}  // namespace
}  // namespace brindlecap
