/*
 * Tests ProjectFolders, with refusals compared as strings. It covers finding well-known project
 * folders in a home folder, the ordered checks adding makes before accepting a folder, checked
 * applying the same rules to stored roots, and how paths display against home. The refusal helper
 * turns the Refusal that adding throws into its message, so each case compares a single string.
 * The sync check is passed in as a function, which lets a test treat Documents as synced where the
 * platform never reports it.
 */
#include "corvale/project_folders.h"

#include <gtest/gtest.h>

#include "corvale/path_guard.h"
#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

// The refusal's sentence, or "" when the folder was added.
std::string refusal(const std::function<void()>& add) {
    // An empty string means add returned without throwing.
    try {
        add();
        return "";
    } catch (const Refusal& r) {
        return r.errorDescription();
    }
}

}  // namespace

TEST(ProjectFolders, FoundKeepsRealWellKnownFoldersInListingOrder) {
    testkit::TempDir root;
    const fs::path home = root.folder("home");
    // The folder list has well-known names in different cases, a hidden folder, an unknown name
    // and a nested src. Next come links named Projects and src, and a file named work.
    for (const char* folder : {"Developer", "code", "GIT", ".hidden", "other", "elsewhere/src"}) root.folder("home/" + std::string(folder));
    root.link("home/Projects", home / "elsewhere");
    root.link("home/src", home / "elsewhere/src");
    root.file("home/work", "a file");
    root.link("homelink", home);
    // Links and the file are left out, and the home given through homelink yields paths under the
    // real home. The order code, Developer, GIT is alphabetical ignoring case.
    const Paths expected{(home / "code").string(), (home / "Developer").string(), (home / "GIT").string()};
    EXPECT_EQ(ProjectFolders::found(root / "homelink"), expected);
    EXPECT_EQ(ProjectFolders::found(root / "missing"), Paths{});
}

TEST(ProjectFolders, AddingChecksInOrder) {
    testkit::TempDir root;
    const fs::path home = root.folder("home");
    for (const char* folder : {"Documents/code", "Desktop", "Library/Mobile Documents/x", "Library/Developer", ".config/x",
                               ".local/src", "code/app/deep", "other", "work", "Développement"}) {
        root.folder("home/" + std::string(folder));
    }
    root.folder("outside");
    root.link("home/out", root / "outside");
    root.link("home/alias", home / "work");
    const std::string h = home.string();
    // Only the Documents folder itself counts as synced, yet its subfolder is refused too.
    const auto icloud = [&](const fs::path& p) { return p == home / "Documents"; };
    const auto never = [](const fs::path&) { return false; };
    const std::string move = "Move your projects to ~/Developer to clean them up.";

    struct Case {
        std::string folder;
        Paths roots;
        std::string expected;
    };
    // The cases follow the order of the checks: existence first, then the home folder with or
    // without a slash, then outside home even through a link. After those come synced Documents,
    // protected folders, Library, other hidden folders, and coverage by an existing root. A root
    // is echoed as stored, trailing slash included.
    const Case cases[] = {
        {h + "/gone", {}, "gone no longer exists."},
        {h, {}, "Your whole home folder is too much. Choose the folder with your projects."},
        {h + "/", {}, "Your whole home folder is too much. Choose the folder with your projects."},
        {root.path().string() + "/outside", {}, "Choose a folder inside your home folder."},
        {h + "/out", {}, "Choose a folder inside your home folder."},
        {h + "/Documents", {}, "Documents syncs with iCloud, and git doesn't mix well with that. " + move},
        {h + "/Documents/code", {}, "Documents syncs with iCloud, and git doesn't mix well with that. " + move},
        {h + "/Desktop", {}, "Desktop is protected; Brindlecap doesn't clean there. " + move},
        {h + "/Library/Mobile Documents/x", {}, "Library/Mobile Documents is protected; Brindlecap doesn't clean there."},
        {h + "/Library/Developer", {}, "Library is for apps, not projects."},
        {h + "/.config/x", {}, ".config is protected; Brindlecap doesn't clean there."},
        {h + "/.local/src", {}, ".local is a hidden folder. Choose the folder with your projects."},
        {h + "/code/app", {h + "/code"}, "~/code already covers it."},
        {h + "/code", {h + "/code"}, "~/code already covers it."},
        {h + "/code/app/deep", {h + "/other", h + "/code/"}, "~/code/ already covers it."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { ProjectFolders::adding(c.folder, c.roots, root / "home", icloud); }), c.expected) << c.folder;
    }

    // The new folder comes first and drops the roots inside it, while unrelated roots keep their
    // order.
    EXPECT_EQ(ProjectFolders::adding(home / "code", {h + "/code/app", h + "/other", h + "/code/app/deep"}, home, never),
              (Paths{h + "/code", h + "/other"}));
    EXPECT_EQ(ProjectFolders::adding(home / "work", {}, home, never), Paths{h + "/work"});
    // A link is added as the real folder it leads to.
    EXPECT_EQ(ProjectFolders::adding(home / "alias", {h + "/other"}, home, never), (Paths{h + "/work", h + "/other"}));
    EXPECT_EQ(ProjectFolders::adding(home / "Développement", {}, home, never), Paths{h + "/Développement"});
    // The default test asks for the iCloud attribute, which Linux never has.
    EXPECT_EQ(refusal([&] { ProjectFolders::adding(home / "Documents", {}, home); }),
              "Documents is protected; Brindlecap doesn't clean there. " + move);
    EXPECT_FALSE(ProjectFolders::syncsWithICloud(home / "Documents"));
}

TEST(ProjectFolders, StoredRootsPassTheSameRulesAndCountOncePerRealFolder) {
    testkit::TempDir root;
    const fs::path home = root.folder("home");
    const std::string code = root.folder("home/code").string(),
                      web = root.folder("home/web").string();
    root.folder("home/code/app");
    root.folder("home/Documents/p");
    root.folder("home/Library/x");
    root.folder("home/.local/src");
    root.folder("outside");
    root.link("home/to-code", home / "code");
    root.link("home/to-outside", root / "outside");
    root.link("home/loop-a", home / "loop-b");
    root.link("home/loop-b", home / "loop-a");
    // The stored list mixes every kind of refusal with duplicates that reach the same real folder
    // by different spellings.
    const Paths stored{
        "/",                              // the whole file system: outside the home folder
        (home / "code/app").string(),     // inside a later root: that one covers it
        (root / "outside").string(),      // outside
        (home / "to-outside").string(),   // a link leading outside
        home.string() + "/",              // the home folder itself
        (home / "Documents/p").string(),  // off limits
        (home / "Library/x").string(),    // Library
        (home / ".local/src").string(),   // hidden
        (home / "loop-a").string(),       // a link loop
        (home / "gone").string(),         // no longer there
        "code",                           // not absolute
        web,
        (home / "to-code").string(),  // the same real folder as the next
        code,
        web + "/",
    };
    // Only real folders survive, once each in first-seen order. to-code and code become a single
    // code, web/ repeats web, and code/app is dropped because a later root covers it.
    EXPECT_EQ(ProjectFolders::checked(stored, home, [](const fs::path&) { return false; }),
              (Paths{web, code}));
    EXPECT_EQ(ProjectFolders::checked({}, home), Paths{});
}

TEST(ProjectFolders, Display) {
    // home alone shows as ~, a trailing slash on home changes nothing, and /home/annex keeps its
    // full path because the prefix must end at a separator.
    EXPECT_EQ(ProjectFolders::display("/home/ann", "/home/ann"), "~");
    EXPECT_EQ(ProjectFolders::display("/home/ann/code", "/home/ann"), "~/code");
    EXPECT_EQ(ProjectFolders::display("/home/ann/code", "/home/ann/"), "~/code");
    EXPECT_EQ(ProjectFolders::display("/home/annex", "/home/ann"), "/home/annex");
    EXPECT_EQ(ProjectFolders::display("/srv/code", "/home/ann"), "/srv/code");
    EXPECT_TRUE(ProjectFolders::wellKnown().contains("github"));
    EXPECT_EQ(ProjectFolders::wellKnown().size(), 11u);
}
