// The main of every test program: a sandboxed environment before any test runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "corvale/shell.h"
#include "kit/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);

    // Nothing a test does may reach the real home folder, Trash or configuration.
    testkit::TempDir session("brindlecap-session");
    const auto home = session.folder("home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(name, "Test", 1);
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) ::setenv(name, "test@example.invalid", 1);
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_WORK_TREE");

    // No test waits for a login shell: the tools come from the system folders (and fakes put first).
    corvale::Shell::overrideDiscoveredPath({"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"});
    return RUN_ALL_TESTS();
}
