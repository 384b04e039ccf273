/*
 * Tests how Shell builds the search path for the tools it runs. searchPath puts fixedPath's
 * folders first and appends the login shell's entries after normalising them and dropping
 * duplicates; wellKnown lists tool-manager folders that exist, with node versions ordered newest
 * first by numericLess. loginShellPath runs a shell with a time-out and keeps its output only on
 * success; loginShell chooses a shell from SHELL; extra folders go first in effectivePath. The
 * tests change HOME, SHELL and the process-wide extra folders, and put them back afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "corvale/shell.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// A fake login shell: a script that ignores its arguments and runs `body`.
fs::path shellScript(const TempDir& dir, const std::string& body) {
    const auto p = dir.file("shell", "#!/bin/bash\n" + body + "\n");
    // Replaces the file's permissions with owner read, write and execute, so the script can be run
    // directly.
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

}  // namespace

TEST(SearchPath, LoginEntriesAreNormalisedAndDeduplicatedAfterTheFixedFolders) {
    const fs::path home = "/home/u";
    // The trailing slash on "/opt/tool/bin/" is dropped, the empty and relative entries are
    // ignored, "/usr/bin" is already among the fixed folders and the second "/opt/tool/bin" is a
    // duplicate, so only one folder gets added.
    const auto path = Shell::searchPath(home, "/opt/tool/bin/::relative/bin:/usr/bin:/opt/tool/bin");
    auto expected = Shell::fixedPath(home);
    expected.push_back("/opt/tool/bin");
    EXPECT_EQ(path, expected);
    // With no login-shell answer, the path is just the fixed folders.
    EXPECT_EQ(Shell::searchPath(home, std::nullopt), Shell::fixedPath(home));
    EXPECT_EQ(Shell::fixedPath(home)[3], "/home/u/.local/bin");
    // A trailing slash on the home folder does not double the slash in the folders built from it.
    EXPECT_EQ(Shell::fixedPath("/home/u/")[4], "/home/u/.claude/local");
}

TEST(SearchPath, ToolManagerFoldersExistingOnlyAndNodeVersionsNewestFirst) {
    // The hidden ".hidden" entry is skipped, and versions sort numerically: v20.11.1, v20.9.0,
    // v18.2.0, v9.0.0, where a plain text sort would put v9.0.0 first. The fnm folder follows the
    // nvm ones.
    TempDir home;
    home.folder(".bun/bin");
    home.folder(".local/share/pnpm");
    for (const char* v : {"v18.2.0", "v20.11.1", "v9.0.0", "v20.9.0", ".hidden"}) {
        home.folder(fs::path(".nvm/versions/node") / v / "bin");
    }
    home.folder(".local/share/fnm/node-versions/v22.1.0/installation/bin");
    const auto h = home.path().string();
    EXPECT_EQ(Shell::wellKnown(home.path()),
              (std::vector<std::string>{h + "/.bun/bin", h + "/.local/share/pnpm",
                                        h + "/.nvm/versions/node/v20.11.1/bin", h + "/.nvm/versions/node/v20.9.0/bin",
                                        h + "/.nvm/versions/node/v18.2.0/bin", h + "/.nvm/versions/node/v9.0.0/bin",
                                        h + "/.local/share/fnm/node-versions/v22.1.0/installation/bin"}));
}

TEST(SearchPath, NumericComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Digit runs compare as numbers, so "v1.9" < "v1.11"; a prefix comes first; case counts, with
    // "V2" before "v1"; "v007" is not less than "v7".
    const Case cases[] = {
        {"v9", "v10", true},   {"v10", "v9", false}, {"v1.9", "v1.11", true}, {"a", "ab", true},
        {"v1", "v1", false},   {"V2", "v1", true},   {"v007", "v7", false},   {"x2y", "x2z", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Shell::numericLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(SearchPath, LoginShellQuery) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> path;
    };
    // Only the text after the last line feed counts, so greetings are skipped and output ending in
    // a line feed gives nothing. Output larger than a pipe holds must not stall the shell, and a
    // non-zero exit discards what was printed.
    const Case cases[] = {
        {"plain", "printf '/a:/b'", "/a:/b"},
        {"greeting first", "echo 'Welcome back'; printf '/a:/b'", "/a:/b"},
        {"a profile printing more than a pipe holds", "head -c 200000 /dev/zero | tr '\\0' x; echo; printf '/p'", "/p"},
        {"ends with a line feed", "printf '/a:/b\\n'", std::nullopt},
        // The job keeps the pipe open and writes after the shell is gone: only the shell's words count.
        {"a background job holding the pipe", "(sleep 3; echo late) & printf '/bg'", "/bg"},
        {"non-zero exit", "printf '/a'; exit 1", std::nullopt},
        {"nothing", "true", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Each case gets a fresh folder and a five-second time-out.
        EXPECT_EQ(Shell::loginShellPath(shellScript(dir, c.body), 5), c.path) << c.name;
    }
}

TEST(SearchPath, SlowLoginShellIsStoppedAtItsTimeOut) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    // The script ignores TERM and sleeps for 20 s; with a 0.5 s time-out the call must still give
    // up and return within 2.5 s.
    EXPECT_EQ(Shell::loginShellPath(shellScript(dir, "trap '' TERM; sleep 20"), 0.5), std::nullopt);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5);
    // A shell that does not exist gives no path.
    EXPECT_EQ(Shell::loginShellPath("/nonexistent/shell", 1), std::nullopt);
}

TEST(SearchPath, RealLoginShellReadsTheProfileAndStillGivesThePath) {
    TempDir home;
    home.file(".profile", "echo 'hello from profile'\nexport PATH=/brindlecap/test:$PATH\n");
    const std::string saved = ::getenv("HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    // Run as a login shell, /bin/sh reads .profile from the swapped HOME; the profile's greeting
    // is printed first, yet the path still comes out with the profile's folder prepended.
    const auto path = Shell::loginShellPath("/bin/sh", 5);
    ::setenv("HOME", saved.c_str(), 1);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->starts_with("/brindlecap/test:")) << *path;
}

TEST(SearchPath, LoginShellChoice) {
    // SHELL may be unset, so it is restored only if it had a value.
    const char* saved = ::getenv("SHELL");
    const std::string keep = saved ? saved : "";
    ::setenv("SHELL", "/usr/bin/fish", 1);
    // An absolute SHELL is used as it stands.
    EXPECT_EQ(Shell::loginShell(), "/usr/bin/fish");
    for (const char* value : {"zsh", ""}) {
        ::setenv("SHELL", value, 1);
        const auto shell = Shell::loginShell();
        // A relative name or an empty value is replaced by some absolute shell path, never the
        // bare name.
        EXPECT_TRUE(shell.starts_with("/")) << shell;
        EXPECT_NE(shell, "zsh");
    }
    ::unsetenv("SHELL");
    EXPECT_TRUE(Shell::loginShell().starts_with("/"));
    if (saved) ::setenv("SHELL", keep.c_str(), 1);
}

TEST(SearchPath, ExtraFoldersComeFirstNewestFirstWithoutDuplicates) {
    // The extra folders are process-wide, so they are saved here and restored at the end.
    const auto saved = Shell::extraFolders();
    TempDir dir;
    const auto tool = dir.file("one/claude", "#!/bin/sh\n");
    dir.folder("two");
    Shell::setExtraFolders({});
    Shell::addSearchFolder(tool);                   // a command adds its folder
    Shell::addSearchFolder(dir / "two/");           // trailing slash dropped
    Shell::addSearchFolder(dir / "one");            // already there: does not move
    Shell::addSearchFolder("relative/folder");      // ignored
    Shell::addSearchFolder("/usr/bin");
    // Newest additions come first, so "/usr/bin", added last, leads, while "one" stays where it
    // was first added.
    const std::vector<fs::path> expected{"/usr/bin", dir / "two", dir / "one"};
    EXPECT_EQ(Shell::extraFolders(), expected);

    const auto path = Shell::effectivePath();
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path[0], "/usr/bin");
    EXPECT_EQ(path[1], (dir / "two").string());
    EXPECT_EQ(path[2], (dir / "one").string());
    // "/usr/bin" is also one of the fixed folders, yet it appears only once in the effective path.
    EXPECT_EQ(std::count(path.begin(), path.end(), "/usr/bin"), 1);

    Shell::setExtraFolders({dir / "one/", "relative", dir / "one"});
    // setExtraFolders normalises in the same way: it drops the trailing slash, the relative entry
    // and the duplicate.
    EXPECT_EQ(Shell::extraFolders(), std::vector<fs::path>{dir / "one"});
    Shell::setExtraFolders(saved);
}
