#include "corvale/trash_ledger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "corvale/cleaner.h"
#include "corvale/files.h"
#include "corvale/held_item.h"
#include "corvale/paths.h"
#include "deep_tree.h"
#include "kit/temp_dir.h"
#include "platform/descriptor.h"
#include "platform/trash.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::FakeHome;

namespace {

constexpr Date t0 = 1'772'366'400;  // 2026-03-01T12:00:00Z

// Writes the .trashinfo of the item in a trash's "files" folder, as every Trash tool does: in the
// "info" folder next to "files".
void writeTrashInfo(const FakeHome& home, const fs::path& item) {
    home.file(item.parent_path().parent_path().lexically_relative(home.path()) / "info" /
                  (item.filename().string() + ".trashinfo"),
              "[Trash Info]\nPath=/p/" + item.filename().string() + "\nDeletionDate=2026-03-01T13:00:00\n");
}

// Writes an item at `relative` in the home and its .trashinfo beside it.
fs::path trashItem(const FakeHome& home, const fs::path& relative, std::string_view content = "x") {
    const fs::path item = home.file(relative, content);
    writeTrashInfo(home, item);
    return item;
}

// An entry recording the item now at `path`.
TrashEntry entryFor(const fs::path& path, const std::string& title, Safety safety = Safety::review) {
    return TrashLedger::record(path, title, safety, t0, std::nullopt).value();
}

ScanResult scan(const fs::path& home) { return TrashScanner::scan({home, ScanSettings(home), InUse({}, true), t0}); }

std::vector<std::string> titles(const std::vector<TrashEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& e : entries) result.push_back(e.title);
    return result;
}

}  // namespace

TEST(TrashLedger, LivesInTheDataFolderOfItsHome) {
    FakeHome home;
    EXPECT_EQ(TrashLedger::forHome(home.path()).file, home / ".local/share/Brindlecap/trash.json");
    EXPECT_EQ(TrashLedger::forHome(homeFolder()).file, appDataFolder() / "trash.json");
}

TEST(TrashLedger, WritesTheFileFormat) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    EXPECT_TRUE(ledger.read().empty());
    EXPECT_EQ(ledger.entry(home / "x"), std::nullopt);
    EXPECT_TRUE(scan(home.path()).candidates.empty());

    ledger.add({{"/t/files/a", "A", Safety::safe, t0 + 0.7, 18446744073709551615u, "Codex", std::nullopt, std::nullopt,
                 std::nullopt},
                {"/t/files/b", "B", Safety::blocked, t0, 7, std::nullopt, 42, -5,
                 TrashInfoID{"2026-03-01T13:00:00", 9, 1'772'366'400'123'456'789}}});
    EXPECT_EQ(*readFile(ledger.file),
              R"([{"path":"/t/files/a","title":"A","safety":0,"date":"2026-03-01T12:00:00Z",)"
              R"("fileID":18446744073709551615,"maker":"Codex"},)"
              R"({"path":"/t/files/b","title":"B","safety":2,"date":"2026-03-01T12:00:00Z","fileID":7,"device":42,"born":-5,)"
              R"("deletionDate":"2026-03-01T13:00:00","infoID":9,"infoChanged":1772366400123456789}])");
    EXPECT_TRUE(fs::exists(home / ".local/share/Brindlecap/trash.json.lock"));
}

TEST(TrashLedger, ReadsAnyKeyOrderEscapedSlashesAndNoMaker) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    writeFileAtomically(ledger.file,
                        R"([{"maker":null,"fileID":5,"date":"2026-03-01T13:00:00+01:00","safety":1,)"
                        R"("title":"T","path":"\/t\/files\/x","extra":[1]},)"
                        R"({"path":"/t/files/y","title":"U","safety":0,"date":"2026-03-01T12:00:00Z","fileID":6}])");
    const auto entries = ledger.read();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0],
              (TrashEntry{"/t/files/x", "T", Safety::review, t0, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(entries[1].title, "U");
}

TEST(TrashLedger, OneBadValueEmptiesTheWholeLedger) {
    const std::string good = R"({"path":"/a","title":"A","safety":0,"date":"2026-03-01T12:00:00Z","fileID":1})";
    for (const std::string bad : {
             R"({"path":"/b","title":"B","safety":3,"date":"2026-03-01T12:00:00Z","fileID":1})",
             R"({"path":"/b","title":"B","safety":1,"date":"2026-03-01T12:00:00.5Z","fileID":1})",
             // Dates that would be written back in a form no read accepts.
             R"({"path":"/b","title":"B","safety":1,"date":"0000-01-01T00:00:00+01:00","fileID":1})",
             R"({"path":"/b","title":"B","safety":1,"date":"9999-12-31T23:30:00-01:00","fileID":1})",
             R"({"path":"/b","title":"B","safety":1,"date":"2026-03-01T12:00:00Z"})",
             R"({"path":"/b","title":"B","safety":1,"date":"2026-03-01T12:00:00Z","fileID":-1})",
             R"({"path":"/b","title":"B","safety":1.0,"date":"2026-03-01T12:00:00Z","fileID":1})",
             R"({"path":"/b","title":"B","safety":1,"date":"2026-03-01T12:00:00Z","fileID":1,"maker":7})",
             // The .trashinfo's keys come together, each of its type.
             R"({"path":"/b","title":"B","safety":1,"date":"2026-03-01T12:00:00Z","fileID":1,"infoID":2})",
             R"({"path":"/b","title":"B","safety":1,"date":"2026-03-01T12:00:00Z","fileID":1,)"
             R"("deletionDate":5,"infoID":2,"infoChanged":3})",
             R"("/b")",
         }) {
        FakeHome home;
        const TrashLedger ledger = TrashLedger::forHome(home.path());
        writeFileAtomically(ledger.file, "[" + good + "," + bad + "]");
        EXPECT_TRUE(ledger.read().empty()) << bad;
        const fs::path item = trashItem(home, "Trash/files/new");
        ledger.add({entryFor(item, "New")});
        EXPECT_EQ(titles(ledger.read()), std::vector<std::string>{"New"}) << bad;
    }
    FakeHome home;
    writeFileAtomically(TrashLedger::forHome(home.path()).file, "[" + good + "] trailing");
    EXPECT_TRUE(TrashLedger::forHome(home.path()).read().empty());
}

TEST(TrashLedger, ConfirmsOnlyTheVeryObjectRecorded) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    const fs::path kept = trashItem(home, "Trash/files/kept");
    const fs::path putBack = trashItem(home, "Trash/files/put-back");
    const fs::path replaced = trashItem(home, "Trash/files/replaced");
    const fs::path linked = trashItem(home, "Trash/files/linked");
    auto otherDevice = entryFor(kept, "Other device");
    *otherDevice.device += 1;
    auto reborn = entryFor(kept, "Reused inode");
    reborn.born = reborn.born.value_or(0) + 1;
    ledger.add({entryFor(kept, "Kept"), entryFor(putBack, "Put back"), entryFor(replaced, "Replaced"),
                entryFor(linked, "Linked")});

    fs::rename(putBack, home / "put-back");
    const fs::path holder = home.file("holder", "keeps the old inode busy");
    fs::rename(replaced, home / "replaced-aside");  // keeps the old inode from being reused
    home.file("Trash/files/replaced", "new");
    // A link at the recorded path never confirms, even one carrying the recorded inode.
    fs::remove(linked);
    home.link("Trash/files/linked", holder);
    struct stat link {};
    ::lstat(linked.c_str(), &link);
    auto sameInodeLink = entryFor(kept, "Link");
    sameInodeLink.path = linked;
    sameInodeLink.fileID = link.st_ino;

    EXPECT_TRUE(ledger.entry(kept));
    EXPECT_FALSE(ledger.entry(putBack));
    EXPECT_FALSE(ledger.entry(replaced));
    EXPECT_FALSE(ledger.entry(linked));
    EXPECT_FALSE(TrashLedger::confirms(sameInodeLink));
    EXPECT_FALSE(TrashLedger::confirms(otherDevice));
    if (entryFor(kept, "").born) {
        EXPECT_FALSE(TrashLedger::confirms(reborn));
    }

    // The next add prunes whatever no longer confirms its item.
    ledger.add({});
    EXPECT_EQ(titles(ledger.read()), std::vector<std::string>{"Kept"});
}

// Restoring and trashing again keeps an item's inode, device and birth time, and a freed inode is
// soon used again: only the .trashinfo Brindlecap wrote tells its own item.
TEST(TrashLedger, ConfirmsOnlyWhileItsOwnTrashInfoLiesBeside) {
    struct Trashed {
        fs::path item, info, original;
    };
    // What another Trash tool writes when it trashes the item at `from`: a new .trashinfo, made
    // exclusively, then the rename.
    const auto trashTheFreedesktopWay = [](const fs::path& from, const Trashed& t) {
        const int fd = ::open(t.info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string text = "[Trash Info]\nPath=" + t.original.string() + "\nDeletionDate=2026-12-17T09:41:00\n";
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        fs::rename(from, t.item);
    };
    const struct {
        std::string what;
        std::function<void(const FakeHome&, const Trashed&, TrashEntry&)> change;
        bool confirmed;
    } cases[] = {
        {"its own item, as Brindlecap trashed it", [](const FakeHome&, const Trashed&, TrashEntry&) {}, true},
        {"restored, changed and trashed again by another tool",
         [&](const FakeHome&, const Trashed& t, TrashEntry&) {
             // The old .trashinfo stays open meanwhile, so that its inode is not used again at once
             // (the next case is that one).
             const corvale::platform::Fd old(::open(t.info.c_str(), O_RDONLY | O_CLOEXEC));
             fs::rename(t.item, t.original);
             fs::remove(t.info);
             std::ofstream(t.original / "NOTES-keep.txt") << "mine";
             trashTheFreedesktopWay(t.original, t);
         },
         false},
        {"the user's own item under a new .trashinfo, on the inode the recorded one had",
         [&](const FakeHome& home, const Trashed& t, TrashEntry& entry) {
             fs::remove_all(t.item);
             fs::remove(t.info);
             const fs::path mine = home.folder("mine/target");
             trashTheFreedesktopWay(mine, t);
             // As on a disk without birth times whose freed inode went to the user's folder.
             struct stat now {};
             ::lstat(t.item.c_str(), &now);
             entry.fileID = now.st_ino;
             entry.born.reset();
         },
         false},
        {"its .trashinfo replaced by one of the same text",
         [](const FakeHome&, const Trashed& t, TrashEntry&) {
             const fs::path copy = t.info.string() + ".copy";
             fs::copy_file(t.info, copy);
             fs::rename(copy, t.info);
         },
         false},
        {"its .trashinfo a link to one of the same text",
         [](const FakeHome& home, const Trashed& t, TrashEntry&) {
             const fs::path copy = home / "aside.trashinfo";
             fs::copy_file(t.info, copy);
             fs::remove(t.info);
             fs::create_symlink(copy, t.info);
         },
         false},
        {"an entry naming another DeletionDate",
         [](const FakeHome&, const Trashed&, TrashEntry& entry) { entry.info->deletionDate = "2026-03-01T13:00:00"; },
         false},
        {"an entry written before the .trashinfo was recorded",
         [](const FakeHome&, const Trashed&, TrashEntry& entry) { entry.info.reset(); }, false},
    };
    for (const auto& c : cases) {
        FakeHome home;
        const fs::path original = home.file("p/target/build.log", "x").parent_path();
        const fs::path item = corvale::platform::moveToTrash(HeldItem::hold(original), home / ".local/share");
        const Trashed t{item, item.parent_path().parent_path() / "info/target.trashinfo", original};
        auto entry = entryFor(item, "target");
        ASSERT_TRUE(entry.info) << c.what;
        c.change(home, t, entry);

        EXPECT_EQ(TrashLedger::confirms(entry), c.confirmed) << c.what;
        const TrashLedger ledger = TrashLedger::forHome(home.path());
        writeFileAtomically(ledger.file, "[]");
        ledger.add({entry});
        EXPECT_EQ(ledger.entry(item).has_value(), c.confirmed) << c.what;
        EXPECT_EQ(scan(home.path()).candidates.size(), c.confirmed ? 1u : 0u) << c.what;
    }
}

// Two cleaners at once each add their entries one by one: the lock beside the ledger keeps every
// entry of both.
TEST(TrashLedger, TwoProcessesAddingAtOnceLoseNothing) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    std::vector<TrashEntry> entries[2];
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < 30; ++i) {
            const std::string name = std::to_string(writer) + "-" + std::to_string(i);
            entries[writer].push_back(entryFor(trashItem(home, ".local/share/Trash/files/" + name), name));
        }
    }
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            int code = 0;
            try {
                for (const auto& entry : entries[writer]) ledger.add({entry});
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto read = ledger.read();
    EXPECT_EQ(read.size(), 60u);
    for (const auto& written : entries) {
        for (const auto& entry : written) {
            EXPECT_NE(std::find(read.begin(), read.end(), entry), read.end()) << entry.title;
        }
    }
}

TEST(TrashLedger, SharedPathsNeverLendAnOldEntry) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    const fs::path path = trashItem(home, ".local/share/Trash/files/node_modules", "old");
    const auto old = entryFor(path, "Old", Safety::safe);
    fs::rename(path, home / "holder");  // the old item is gone; its inode stays taken
    trashItem(home, ".local/share/Trash/files/node_modules", "new");
    const auto fresh = entryFor(path, "New", Safety::review);

    // An older ledger may hold both entries: the row and the confirmation come from the new one.
    ledger.add({old, fresh});
    const auto result = scan(home.path());
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].title(), "New");
    EXPECT_EQ(result.candidates[0].safety(), Safety::review);
    EXPECT_EQ(ledger.entry(path)->title, "New");

    // A new entry takes the path over, even from an entry whose inode matches (inodes are reused).
    auto newest = fresh;
    newest.title = "Newest";
    ledger.add({newest});
    EXPECT_EQ(titles(ledger.read()), std::vector<std::string>{"Newest"});
}

TEST(TrashScanner, ListsConfirmedEntriesInOrder) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    const fs::path safe = trashItem(home, ".local/share/Trash/files/safe", std::string(10000, 'x'));
    const fs::path review = trashItem(home, ".local/share/Trash/files/review");
    auto safeEntry = entryFor(safe, "app/build", Safety::safe);
    safeEntry.maker = "Claude Code";
    auto missing = entryFor(review, "Missing");
    missing.path = (home / ".local/share/Trash/files/missing").string();
    // Named like a Trash, but not the home folder's: emptying it would be refused, so it is not
    // offered.
    const fs::path lookalike = trashItem(home, "Trash/files/lookalike");
    ledger.add({safeEntry, missing, entryFor(lookalike, "Lookalike"), entryFor(review, "Review")});

    const auto result = scan(home.path());
    EXPECT_EQ(result.category, Category::trash);
    EXPECT_EQ(result.note, std::nullopt);
    ASSERT_EQ(result.candidates.size(), 2u);
    const Candidate& first = result.candidates[0];
    EXPECT_EQ(first.id(), "trash:" + safe.string());
    EXPECT_EQ(first.title(), "app/build");
    EXPECT_EQ(first.reason(),
              "Moved to the Trash by Brindlecap on March 1. The space only comes free once it is "
              "emptied. "
              "It comes back by itself when it's needed.");
    EXPECT_GE(first.bytes(), 10000);
    EXPECT_EQ(first.lastUsed(), t0);
    EXPECT_EQ(first.safety(), Safety::safe);
    EXPECT_EQ(first.action(), CleanupAction(CleanupAction::EmptyTrash{{safe}}));
    EXPECT_EQ(first.location(), safe);
    EXPECT_EQ(first.maker(), "Claude Code");
    EXPECT_TRUE(result.candidates[1].reason().ends_with(". Look at it in the Trash before it goes for good."));
}

// A build folder that went to the Trash holding another repository: its commits come back by no
// install, so the row is one to check, whatever the folder was shown as.
TEST(TrashScanner, AnItemHoldingARepositoryIsToBeChecked) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    const fs::path item =
        home.file(".local/share/Trash/files/node_modules/mypatch/.git/HEAD", "ref: refs/heads/main")
            .parent_path()
            .parent_path()
            .parent_path();
    writeTrashInfo(home, item);
    ledger.add({entryFor(item, "shop/node_modules", Safety::safe)});
    const auto result = scan(home.path());
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::review);
    EXPECT_TRUE(result.candidates[0].reason().ends_with(
        ". Look at it in the Trash before it goes for good."));

    // Stricter than its entry, the row is still the one the entry made: once looked at, it goes.
    const Cleaner cleaner(home.path(), ScanSettings(home.path()),
                          Cleaner::trashIn(home / ".local/share"), [] { return InUse({}, true); });
    EXPECT_EQ(cleaner.run({result.candidates[0]}).outcomes.at(0).problem, std::nullopt);
    EXPECT_FALSE(fs::exists(item));
}

// What the walk could not look into may hold a repository: here one lies deeper than the walk
// goes, which deleting it for good would still reach.
TEST(TrashScanner, AnItemTheWalkCouldNotFinishIsToBeChecked) {
    FakeHome home;
    const fs::path item = home.file(".local/share/Trash/files/target/top.txt", "x").parent_path();
    writeTrashInfo(home, item);
    const int deepest = testkit::nest(item, 201, "d");
    ASSERT_GE(deepest, 0);
    ASSERT_EQ(::mkdirat(deepest, ".git", 0700), 0);
    ::close(deepest);
    TrashLedger::forHome(home.path()).add({entryFor(item, "shop/target", Safety::safe)});
    const auto result = scan(home.path());
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::review);
    EXPECT_TRUE(result.candidates[0].reason().ends_with(
        ". Look at it in the Trash before it goes for good."));
}

TEST(TrashLedger, RemoveDropsOnlyTheGivenPaths) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    ledger.add({{"/t/files/a", "A", Safety::safe, t0, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                {"/t/files/b", "B", Safety::safe, t0, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
    const auto before = *readFile(ledger.file);
    ledger.remove({"/t/files/none"});
    EXPECT_EQ(*readFile(ledger.file), before);
    ledger.remove({"/t/files/a"});
    EXPECT_EQ(titles(ledger.read()), std::vector<std::string>{"B"});

    // A ledger that can't be written throws and keeps its content.
    fs::remove(ledger.file);
    fs::create_directory(ledger.file);
    EXPECT_THROW(ledger.remove({"/t/files/b"}), std::runtime_error);
}
