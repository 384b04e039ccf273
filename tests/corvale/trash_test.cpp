/*
 * Tests the platform Trash operations: moving a held item into the home Trash or a disk's
 * top-folder Trash with a .trashinfo beside it, removing a trashed item for good, recognising
 * Trash "files" paths, choosing the top-folder Trash and shortening long names. Each test builds a
 * throwaway home in a TempDir, holds an item by its real path, calls a platform function and
 * checks both the returned path and what is left on disk. Failures are checked by the exact
 * message of a Refusal or runtime_error, and by the item still being where it was. Tests that need
 * private mounts or an unprivileged run skip when those can't be had.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "corvale/files.h"
#include "corvale/held_item.h"
#include "corvale/path_guard.h"
#include "corvale/paths.h"
#include "kit/temp_dir.h"
#include "private_mounts.h"
#include "unprivileged.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::TempDir;

namespace {

// Builds the per-user Trash names ".Trash-<uid>" and ".Trash/<uid>" that the top-folder tests
// expect.
const std::string uid = std::to_string(::getuid());

// The path is resolved first because holding refuses a path that goes through a link, as
// HoldingRefusesLinks shows for "via/x".
fs::path moveToTrash(const fs::path& path, const fs::path& dataHome) {
    return platform::moveToTrash(HeldItem::hold(realPath(path)), dataHome);
}

// Uses lstat, so a link reports its own mode. The mask keeps the permission, setuid, setgid and
// sticky bits and drops the file type, so the result compares directly with 0700.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST(Trash, MovesIntoTheHomeTrashWithItsInfo) {
    TempDir home;
    const fs::path data = home / "data/share";
    // The space, percent sign and non-ASCII letter in the name exercise the escaping of the Path
    // line.
    const fs::path item = home.file("Projects/a b%é.txt", "x");
    const fs::path trashed = moveToTrash(item, data);

    const fs::path trash = realPath(data) / "Trash";
    EXPECT_EQ(trashed, trash / "files/a b%é.txt");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(*readFile(trashed), "x");
    // Every folder made on the way is private to the user, including the data folder that did not
    // exist before the move.
    for (const auto& folder : {data, trash, trash / "files", trash / "info"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
    const auto info = readFile(trash / "info/a b%é.txt.trashinfo");
    ASSERT_TRUE(info);
    // The Path line is percent-encoded: the space becomes %20, the percent sign %25, and é its two
    // UTF-8 bytes %C3%A9.
    const std::string encoded = "Path=" + realPath(home.path()).string() + "/Projects/a%20b%25%C3%A9.txt\n";
    EXPECT_TRUE(info->starts_with("[Trash Info]\n" + encoded)) << *info;
    // DeletionDate is local time without a zone and is the last line of the info.
    EXPECT_TRUE(std::regex_search(*info, std::regex("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$")));
}

TEST(Trash, AnUnusableTrashIsARefusal) {
    TempDir home;
    // A plain file where the Trash folder should be leaves no usable Trash, so the move is a
    // Refusal and the item stays.
    home.file("share/Trash", "a file where the Trash should be");
    const fs::path item = home.file("p/notes.txt", "x");
    try {
        moveToTrash(item, home / "share");
        ADD_FAILURE() << "moved";
    } catch (const Refusal& refusal) {
        EXPECT_STREQ(refusal.what(), "There's no Trash on the disk that holds notes.txt.");
    }
    EXPECT_TRUE(fs::exists(item));
}

TEST(Trash, AHomeTrashThatCannotBeMadeGivesTheReason) {
    TempDir dir;
    const fs::path home = dir.folder("home");
    const fs::path item = dir.file("home/p/node_modules/x", "x").parent_path();
    const fs::path data = home / ".local/share";
    // The lambda's return code reports the outcome: 0 passes, 2 is another message, 3 means it
    // moved. When the unprivileged run can't happen, code is empty and why gives the reason.
    const auto check = testkit::runUnprivileged(
        [&] {
            ::chmod(home.c_str(), 0500);  // a home nothing can be made in: no data folder, no Trash
            try {
                moveToTrash(item, data);
                return 3;
            } catch (const std::runtime_error& error) {
                const std::string expected =
                    "node_modules couldn't be moved to the Trash (Permission denied).";
                return error.what() == expected && fs::exists(item) ? 0 : 2;
            }
        },
        {dir.path()});
    if (!check.code) GTEST_SKIP() << check.why;
    EXPECT_EQ(*check.code, 0) << "2: another sentence, 3: it moved somewhere";
}

// On another disk the Trash is made at that disk's top, and only there: a full disk says so, and a
// folder that is itself the top of a disk has no Trash (nothing is made on the disk above it).
TEST(Trash, OtherDisksSayWhatStopsTheMove) {
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    TempDir home;
    const fs::path data = home.folder(".local/share");
    const std::string trashName = ".Trash-" + uid;

    // Every inode of the disk is taken once the item is on it: its root, target and the file.
    const testkit::Mount full("full", home / "disk", "tmpfs", 0, "nr_inodes=3");
    if (!full.mounted) GTEST_SKIP() << "can't mount here: " << std::strerror(errno);
    const fs::path target = home.file("disk/target/out.o", "x").parent_path();
    try {
        moveToTrash(target, data);
        ADD_FAILURE() << "moved";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "target couldn't be moved to the Trash (No space left on device).");
    }
    EXPECT_TRUE(fs::exists(target / "out.o"));

    // The mount point is itself the top of its disk, so no Trash may be made there, nor in .cache
    // on the disk above it.
    const testkit::Mount cache("cache", home / ".cache/render-cache", "tmpfs", 0);
    ASSERT_TRUE(cache.mounted);
    try {
        moveToTrash(cache.point, data);
        ADD_FAILURE() << "moved";
    } catch (const Refusal& refusal) {
        EXPECT_STREQ(refusal.what(), "There's no Trash on the disk that holds render-cache.");
    }
    EXPECT_FALSE(fs::exists(home / ".cache" / trashName));
    EXPECT_FALSE(fs::exists(cache.point / trashName));
}

TEST(Trash, NamesNeverReplaceWhatIsThere) {
    TempDir home;
    const fs::path data = home / "share";
    const fs::path files = realPath(home.folder("share/Trash/files"));
    // A stray item without a .trashinfo still takes its name, so naming must skip it.
    home.file("share/Trash/files/node_modules.2", "stray item without a .trashinfo");

    // The second node_modules skips the taken ".2" and gets ".3". A file with an extension gets
    // its number before the extension, as in "notes.2.txt".
    EXPECT_EQ(moveToTrash(home.folder("a/node_modules"), data), files / "node_modules");
    EXPECT_EQ(moveToTrash(home.folder("b/node_modules"), data), files / "node_modules.3");
    EXPECT_EQ(moveToTrash(home.file("c/notes.txt"), data), files / "notes.txt");
    EXPECT_EQ(moveToTrash(home.file("d/notes.txt"), data), files / "notes.2.txt");

    EXPECT_EQ(*readFile(files / "node_modules.2"), "stray item without a .trashinfo");
    EXPECT_FALSE(fs::exists(home / "share/Trash/info/node_modules.2.trashinfo"));
    EXPECT_TRUE(fs::exists(home / "share/Trash/info/node_modules.3.trashinfo"));
}

TEST(Trash, MovesNothingThatChangedSinceItWasHeld) {
    TempDir home;
    const fs::path data = home / "share";
    home.file("p/app/node_modules/checked", "");
    home.file("elsewhere/app/node_modules/other", "");
    // The item is held before anything below changes, so both later checks compare against the
    // state recorded here.
    const HeldItem held = HeldItem::hold(realPath(home / "p/app/node_modules"));

    // The checked folder's parent is swapped for a link: neither folder moves.
    fs::rename(home / "p/app", home / "p/app-old");
    // After this, p/app/node_modules resolves to another folder that also exists, so moving it or
    // removing it for good must refuse rather than follow the link.
    home.link("p/app", home / "elsewhere/app");
    EXPECT_THROW(platform::moveToTrash(held, data), Refusal);
    EXPECT_THROW(platform::removeForGood(held), Refusal);
    EXPECT_TRUE(fs::exists(home / "p/app-old/node_modules/checked"));
    EXPECT_TRUE(fs::exists(home / "elsewhere/app/node_modules/other"));
    EXPECT_FALSE(fs::exists(home / "share/Trash/info/node_modules.trashinfo"));

    // A held item replaced under its name is refused, and nothing is moved or reserved.
    home.file("q/build/old", "");
    // The held folder is renamed aside and a new one takes its name, so the same path now names
    // another object.
    const HeldItem replaced = HeldItem::hold(realPath(home / "q/build"));
    fs::rename(home / "q/build", home / "q/build-old");
    home.file("q/build/new", "");
    EXPECT_THROW(platform::moveToTrash(replaced, data), Refusal);
    EXPECT_TRUE(fs::exists(home / "q/build/new"));
    EXPECT_FALSE(fs::exists(home / "share/Trash/info/build.trashinfo"));
}

TEST(Trash, HoldingRefusesLinks) {
    TempDir home;
    home.file("real/x", "");
    home.link("via", home / "real");
    home.link("real/link", home / "real/x");
    // Returns the Refusal message, or "held" when holding succeeds.
    const auto refusal = [](const fs::path& path) {
        try {
            HeldItem::hold(path);
        } catch (const Refusal& refusal) {
            return std::string(refusal.what());
        }
        return std::string("held");
    };
    const fs::path base = realPath(home.path());
    EXPECT_EQ(refusal(base / "via/x"), "x changed while Brindlecap was checking it.");
    EXPECT_EQ(refusal(base / "real/link"), "link is a link.");
    EXPECT_EQ(refusal(base / "real/gone"), "gone no longer exists.");
    EXPECT_EQ(refusal(base / "real/../real/x"), "Ongeldig pad.");
    EXPECT_EQ(refusal(base / "real/x"), "held");
}

TEST(Trash, RemovingForGoodTakesLinksNotTargetsAndTheInfo) {
    TempDir home;
    const fs::path data = home / "share";
    const fs::path outside = home.file("keep/precious", "keep me");
    home.file("p/build/deep/er/file", "x");
    home.link("p/build/deep/to-file", outside);
    home.link("p/build/to-folder", home / "keep");
    home.file("p/build/locked/inside", "x");
    // A folder with read and execute but no write permission must still be emptied and removed.
    fs::permissions(home / "p/build/locked", fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path trashed = moveToTrash(home / "p/build", data);

    // Removing for good deletes links inside the item, not their targets, and also deletes the
    // item's .trashinfo.
    platform::removeForGood(HeldItem::hold(trashed));
    EXPECT_FALSE(fs::exists(fs::symlink_status(trashed)));
    EXPECT_FALSE(fs::exists(home / "share/Trash/info/build.trashinfo"));
    EXPECT_EQ(*readFile(outside), "keep me");

    const fs::path file = moveToTrash(home.file("p/single", "x"), data);
    platform::removeForGood(HeldItem::hold(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(home / "share/Trash/info/single.trashinfo"));
}

TEST(Trash, KnowsTrashFilesFolders) {
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {"/home/ann/.local/share/Trash/files/x", true},
        {"/media/disk/.Trash-" + uid + "/files/x", true},
        {"/media/disk/.Trash/" + uid + "/files/x", true},
        {"/media/disk/.Trash-" + uid + "/files/x/y", false},
        {"/media/disk/.Trash-" + uid + "x/files/x", false},
        {"/media/disk/.Trash/" + uid + "/info/x", false},
        {"/media/disk/Other/" + uid + "/files/x", false},
        {"/home/ann/.local/share/Trash/files", false},
        {"/home/ann/Projects/files/x", false},
    };
    // Only a direct child of a "files" folder in a home Trash, ".Trash-<uid>" or ".Trash/<uid>"
    // counts: deeper paths, the files folder itself, info folders and look-alike names are
    // rejected.
    for (const auto& c : cases) EXPECT_EQ(platform::liesInTrashFiles(c.path), c.inside) << c.path;
}

TEST(Trash, ChoosesTheTopFolderTrash) {
    // One stat result is reused for later TempDirs, so these blocks rely on every TempDir lying on
    // the same disk.
    struct stat info {};
    {
        TempDir top;
        ::stat(top.path().c_str(), &info);
        // With no ".Trash" folder, the fallback ".Trash-<uid>" is made private to the user, and a
        // device that doesn't match the folder yields no Trash.
        EXPECT_EQ(platform::topdirTrash(top.path(), info.st_dev), top / (".Trash-" + uid));
        EXPECT_EQ(modeOf(top / (".Trash-" + uid)), 0700u);
        EXPECT_EQ(platform::topdirTrash(top.path(), info.st_dev + 1), std::nullopt);
    }
    {
        TempDir top;
        fs::create_directory(top / ".Trash");
        ::chmod((top / ".Trash").c_str(), 01777);
        EXPECT_EQ(platform::topdirTrash(top.path(), info.st_dev), top / ".Trash" / uid);
    }
    {
        TempDir top;
        // A ".Trash" without the sticky bit is not used; the per-user fallback is.
        fs::create_directory(top / ".Trash");  // without the sticky bit
        EXPECT_EQ(platform::topdirTrash(top.path(), info.st_dev), top / (".Trash-" + uid));
    }
    {
        TempDir top;
        fs::create_directory(top / "shared");
        ::chmod((top / "shared").c_str(), 01777);
        // A ".Trash" that is a link is not followed, so nothing is made in its target.
        top.link(".Trash", top / "shared");
        EXPECT_EQ(platform::topdirTrash(top.path(), info.st_dev), top / (".Trash-" + uid));
        EXPECT_FALSE(fs::exists(top / "shared" / uid));
    }
}

// Each trashed name is kept short enough that name plus ".trashinfo" fits in 255 bytes. With 255
// x's, the second copy keeps 243 x's and adds ".2": 245 + 10 = 255. With 250 z's and ".tar", it
// keeps 239 z's and adds ".2.tar", also 245.
TEST(Trash, LongNamesAreShortenedToFitTheirInfo) {
    const struct {
        std::string name;
        std::string start, end;  // of the name in the Trash, the second time
    } cases[] = {
        {std::string(255, 'x'), std::string(243, 'x'), ".2"},
        {"a." + std::string(253, 'y'), "a.yyy", "yyy.2"},  // no extension worth keeping
        {std::string(250, 'z') + ".tar", std::string(239, 'z'), ".2.tar"},
    };
    for (const auto& c : cases) {
        TempDir home;
        const fs::path data = home / "share";
        const fs::path first = moveToTrash(home.file("a/" + c.name, "1"), data);
        const fs::path second = moveToTrash(home.file("b/" + c.name, "2"), data);
        EXPECT_NE(first, second);
        EXPECT_TRUE(second.filename().string().starts_with(c.start)) << second.filename();
        EXPECT_TRUE(second.filename().string().ends_with(c.end)) << second.filename();
        for (const auto& trashed : {first, second}) {
            const std::string name = trashed.filename().string();
            // This bound is what the shortening keeps, for the first move as well as the numbered
            // second one.
            EXPECT_LE(name.size() + std::string(".trashinfo").size(), 255u) << name;
            EXPECT_TRUE(fs::exists(home / "share/Trash/info" / (name + ".trashinfo"))) << name;
        }
        EXPECT_EQ(*readFile(second), "2");
    }
}
