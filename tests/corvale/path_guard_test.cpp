/*
 * Exercises PathGuard, which either lets a path be deleted for good (checkDelete) or moved to the
 * trash (checkTrash), or throws a Refusal carrying a message. The PathRules fixture builds a fake
 * home with real folders and links inside a temporary folder. Each case in a table names a check,
 * a path and the expected refusal text, with "~" and "@" expanded to the fake home and the
 * temporary root. Other tests cover the rule tables the guard exposes and how a daemon's release
 * folders are protected through its "current" link and through command links in .local/bin.
 */
#include "corvale/path_guard.h"

#include <gtest/gtest.h>

#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// Which of the guard's two checks a case runs.
enum class Check { remove, trash };

struct Case {
    Check check;
    std::string path;      // "~" is the real home, "@" the temp folder around it
    std::string expected;  // "" when it passes; "~" and "@" expand as in `path`
};

// Each character is replaced on its own, so "~" and "@" expand anywhere, messages included:
// "~/Projects" becomes the fake home followed by /Projects.
std::string expand(const std::string& text, const fs::path& home, const fs::path& root) {
    std::string out;
    for (char c : text) {
        if (c == '~') out += home.string();
        else if (c == '@') out += root.string();
        else out += c;
    }
    return out;
}

// An empty result means the check passed; any exception other than Refusal escapes and fails the
// test.
std::string outcome(const PathGuard& guard, Check check, const fs::path& path) {
    try {
        check == Check::remove ? guard.checkDelete(path) : guard.checkTrash(path);
        return "";
    } catch (const Refusal& refusal) {
        return refusal.errorDescription();
    }
}

// A fake home with the folders the rules name, reached by the guard through a link (so the guard's
// home is its real path), and an applications folder beside it.
class PathRules : public ::testing::Test {
protected:
    // Every folder is created for real, because the guard refuses paths that do not exist and
    // resolves links among their parents.
    void SetUp() override {
        for (const char* folder :
             {"home/Projects/app/node_modules/left-pad", "home/Projects/app/src", "home/Library/Caches/com.example",
              "home/.npm/_cacache", "home/.gradle/caches", "home/.claude/cache/x", "home/.codex/cache/y",
              "home/.codex/packages/app-server-daemon/releases/1", "home/.codex/packages/app-server-daemon/releases/2/bin",
              "home/Documents/old", "home/Library/Application Support/Foo", "home/Library/Developer",
              "home/.cache/réel", "home/.local/share/Trash/files/x", "apps/Tool.app", "apps/Utilities/Tool.app",
              "outside/node_modules"}) {
            root.folder(folder);
        }
        // The link target has a non-ASCII name, so resolution must keep such names intact.
        root.link("home/.cache/lien", root / "home/.cache/réel");
        root.link("home/Projects/via", root / "home/Projects/app");
        root.link("home/Projects/docs", root / "home/Documents");
        root.link("home/Projects/out", root / "outside");
        // A relative target resolves from the link's own folder, so "current" points at
        // releases/2.
        root.link("home/.codex/packages/app-server-daemon/current", "releases/2");
        // homelink lets the guard be given a home reached through a link.
        root.link("homelink", root / "home");
    }

    void expectAll(const PathGuard& guard, const std::vector<Case>& cases) {
        // Expected texts expand "~" to the real home, which is what the guard reports even when it
        // was handed homelink.
        const fs::path home = root / "home";
        for (const auto& c : cases) {
            const fs::path path = expand(c.path, home, root.path());
            EXPECT_EQ(outcome(guard, c.check, path), expand(c.expected, home, root.path()))
                << (c.check == Check::remove ? "delete " : "trash ") << c.path;
        }
    }

    testkit::TempDir root;
};

}  // namespace

TEST_F(PathRules, TableOverAFakeHome) {
    const PathGuard guard(root / "homelink", root / "apps");
    // The guard stores the resolved real path of the home it was given, not the link.
    ASSERT_EQ(guard.home, root / "home");
    const auto D = Check::remove;
    const auto T = Check::trash;
    // The refusal names only the last component of the path.
    const std::string notListed = " isn't on the list of folders that may be deleted for good.";
    // Delete is allowed only for folders on the list (node_modules, a folder inside Library/Caches
    // and similar), not for their parents or their children, while trash is allowed more widely
    // but never for top-level or protected folders. Outside home, only an app directly in the
    // applications folder may be trashed. A link is refused itself but followed when it is a
    // parent, and paths with "..", relative paths and the empty path all get the malformed-path
    // message.
    expectAll(guard, {
        {D, "~/Projects/app/node_modules", ""},
        {D, "~/Projects/app/node_modules/left-pad", "left-pad" + notListed},
        {D, "~/Projects/app/src", "src" + notListed},
        {T, "~/Projects/app/src", ""},
        {D, "~/Library/Caches/com.example", ""},
        {D, "~/Library/Caches", "Caches" + notListed},
        {D, "~/.npm/_cacache", ""},
        {D, "~/.gradle/caches", ""},
        {D, "~/.cache/réel", ""},
        {D, "~/.claude/cache/x", ""},
        {D, "~/.claude/cache", ".claude is protected."},
        {D, "~/.codex/cache/y", ""},
        {D, "~/.codex/packages/app-server-daemon/releases/1", ""},
        {D, "~/.codex/packages/app-server-daemon/releases/2", "Codex runs this version."},
        {D, "~/.codex/packages/app-server-daemon/releases/2/bin", "Codex runs this version."},
        {D, "~/.codex/packages/app-server-daemon/releases", ".codex is protected."},
        {T, "~/Documents", "Documents is a top-level folder."},
        {T, "~/Documents/old", "Documents is protected."},
        {T, "~/Library/Application Support/Foo", "Library/Application Support is protected."},
        {T, "~/Library", "Library is a top-level folder."},
        {T, "~/.local/share/Trash/files/x", ".local/share is protected."},
        {T, "~/.local", ".local is a top-level folder."},
        {T, "~/Library/Developer", ""},
        {D, "~/Library/Developer", "Developer" + notListed},
        {T, "@/apps/Tool.app", ""},
        {T, "@/apps/Utilities/Tool.app", "@/apps/Utilities/Tool.app is outside your home folder."},
        {D, "@/apps/Tool.app", "@/apps/Tool.app is outside your home folder."},
        // Links: the link itself is refused, a link among the parents is judged by its real path.
        {D, "~/.cache/lien", "lien is a link."},
        {D, "~/.cache/lien/", "lien is a link."},
        {D, "~/.cache/lien/.", "lien is a link."},
        {T, "~/Projects/via", "via is a link."},
        {D, "~/Projects/via/node_modules", ""},
        {D, "~/Projects/via/src", "src" + notListed},
        {T, "~/Projects/docs/old", "Documents is protected."},
        {D, "~/Projects/out/node_modules", "@/outside/node_modules is outside your home folder."},
        {T, "@/homelink/Projects/app", ""},
        // Malformed, missing and the home folder itself.
        {D, "~/Projects/../Documents/old", "Ongeldig pad."},
        {T, "~/Projects/app/..", "Ongeldig pad."},
        {T, "Projects/app", "Ongeldig pad."},
        {T, "", "Ongeldig pad."},
        {D, "~/Projects/gone", "gone no longer exists."},
        {T, "~/Projects/gone/deeper", "deeper no longer exists."},
        {T, "~", "~ is outside your home folder."},
        {D, "~/", "~ is outside your home folder."},
        {T, "@/homelink", "homelink is a link."},
    });
}

TEST_F(PathRules, CodexReleasesWithoutCurrentAreUnclear) {
    // The real home is passed directly here, so no link sits in front of it.
    const PathGuard guard(root / "home", root / "apps");
    const std::string unclear = "It isn't clear which version Codex runs.";
    // With no "current" link the guard cannot tell which release runs, so it refuses to delete any
    // of them.
    fs::remove(root / "home/.codex/packages/app-server-daemon/current");
    expectAll(guard, {{Check::remove, "~/.codex/packages/app-server-daemon/releases/1", unclear},
                      {Check::remove, "~/.codex/packages/app-server-daemon/releases/2", unclear}});
    // A dangling "current" says no more than a missing one.
    root.link("home/.codex/packages/app-server-daemon/current", "releases/9");
    expectAll(guard, {{Check::remove, "~/.codex/packages/app-server-daemon/releases/1", unclear}});
}

TEST_F(PathRules, CodexCurrentPointingIntoAReleaseProtectsThatRelease) {
    const PathGuard guard(root / "home", root / "apps");
    fs::remove(root / "home/.codex/packages/app-server-daemon/current");
    // A target inside releases/2 protects the release that contains it, and the other release
    // becomes deletable.
    root.link("home/.codex/packages/app-server-daemon/current", "releases/2/bin");
    expectAll(guard, {{Check::remove, "~/.codex/packages/app-server-daemon/releases/2", "Codex runs this version."},
                      {Check::remove, "~/.codex/packages/app-server-daemon/releases/1", ""}});
}

TEST(PathGuardTables, RulesReadByOthers) {
    // The table's order is fixed, so other code may rely on .ssh coming first and Library/Group
    // Containers sitting at index 21.
    EXPECT_EQ(PathGuard::offLimits().front(), ".ssh");
    EXPECT_EQ(PathGuard::offLimits()[21], "Library/Group Containers");
    EXPECT_EQ(PathGuard::agentCaches().size(), 3u);
    EXPECT_EQ(PathGuard::regenerating().size(), 7u);
    EXPECT_TRUE(PathGuard::rebuildable().contains("node_modules"));
    EXPECT_FALSE(PathGuard::rebuildable().contains("build"));
    EXPECT_FALSE(PathGuard::rebuildable().contains("DerivedData"));  // no Linux tool makes one
    // Refusals compare equal when their messages match.
    EXPECT_EQ(Refusal("a."), Refusal("a."));
}

// A command in the user's command folder that runs an older release keeps that release, as a
// command keeps an application.
TEST_F(PathRules, ACommandLinkIntoAReleaseProtectsIt) {
    const PathGuard guard(root / "home", root / "apps");
    // Release 1 needs a real file for the command links to resolve to.
    root.file("home/.codex/packages/app-server-daemon/releases/1/codex", "old");
    root.link("home/.local/bin/codex-stable",
              root / "home/.codex/packages/app-server-daemon/releases/1/codex");
    root.link("home/.local/bin/codex-old",
              root / "home/.codex/packages/app-server-daemon/releases/1/codex");
    // releases/10 starts with the same characters as releases/1 but is not inside it, so
    // containment is judged by whole path components, not by a string prefix.
    root.link("home/.local/bin/elsewhere",
              root / "home/.codex/packages/app-server-daemon/releases/10");
    // Both the release and a file inside it are refused, and the commands are listed sorted by
    // name, not in the order their links were made.
    expectAll(guard, {{Check::remove, "~/.codex/packages/app-server-daemon/releases/1",
                       "Still provides terminal commands: codex-old, codex-stable."},
                      {Check::remove, "~/.codex/packages/app-server-daemon/releases/1/codex",
                       "Still provides terminal commands: codex-old, codex-stable."}});
    fs::remove(root / "home/.local/bin/codex-stable");
    fs::remove(root / "home/.local/bin/codex-old");
    // Once no command link resolves into release 1, it may be deleted again.
    expectAll(guard, {{Check::remove, "~/.codex/packages/app-server-daemon/releases/1", ""}});
}
