/*
 * Points the process environment's home, XDG folders and git configuration and identity into a
 * test folder, and fixes the runner's search path. It must run before anything reads these
 * variables or the path, as the test main does.
 */
#include "kit/sandbox.h"

#include <stdlib.h>

#include "corvale/shell.h"

namespace testkit {

void sandbox(const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    // Fixed author and committer identities let git commit, since global and system configuration
    // are cut off.
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(name, "Test", 1);
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        ::setenv(name, "test@example.invalid", 1);
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_WORK_TREE");
    // The docker command's engine comes from the sandboxed home's configuration alone.
    for (const char* name : {"DOCKER_HOST", "DOCKER_CONTEXT", "DOCKER_CONFIG"}) ::unsetenv(name);
    // A fixed list of system folders takes the place of whatever path would be discovered.
    corvale::Shell::overrideDiscoveredPath(
        {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"});
}

}  // namespace testkit
