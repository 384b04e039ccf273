#include "corvale/trash_ledger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvale/cleaner.h"
#include "corvale/files.h"
#include "corvale/paths.h"
#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::FakeHome;

namespace {

constexpr Date t0 = 1'772'366'400;  // 2026-03-01T12:00:00Z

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

    ledger.add({{"/t/files/a", "A", Safety::safe, t0 + 0.7, 18446744073709551615u, "Codex", std::nullopt, std::nullopt},
                {"/t/files/b", "B", Safety::blocked, t0, 7, std::nullopt, 42, -5}});
    EXPECT_EQ(*readFile(ledger.file),
              R"([{"path":"/t/files/a","title":"A","safety":0,"date":"2026-03-01T12:00:00Z",)"
              R"("fileID":18446744073709551615,"maker":"Codex"},)"
              R"({"path":"/t/files/b","title":"B","safety":2,"date":"2026-03-01T12:00:00Z","fileID":7,"device":42,"born":-5}])");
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
    EXPECT_EQ(entries[0], (TrashEntry{"/t/files/x", "T", Safety::review, t0, 5, std::nullopt, std::nullopt, std::nullopt}));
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
             R"("/b")",
         }) {
        FakeHome home;
        const TrashLedger ledger = TrashLedger::forHome(home.path());
        writeFileAtomically(ledger.file, "[" + good + "," + bad + "]");
        EXPECT_TRUE(ledger.read().empty()) << bad;
        const fs::path item = home.file("Trash/files/new", "x");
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
    const fs::path kept = home.file("Trash/files/kept", "x");
    const fs::path putBack = home.file("Trash/files/put-back", "x");
    const fs::path replaced = home.file("Trash/files/replaced", "x");
    const fs::path linked = home.file("Trash/files/linked", "x");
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
    const TrashEntry sameInodeLink{linked, "Link", Safety::safe, t0, link.st_ino, std::nullopt, std::nullopt,
                                   std::nullopt};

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

TEST(TrashLedger, SharedPathsNeverLendAnOldEntry) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    const fs::path path = home.file(".local/share/Trash/files/node_modules", "old");
    const auto old = entryFor(path, "Old", Safety::safe);
    fs::rename(path, home / "holder");  // the old item is gone; its inode stays taken
    home.file(".local/share/Trash/files/node_modules", "new");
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
    const fs::path safe = home.file(".local/share/Trash/files/safe", std::string(10000, 'x'));
    const fs::path review = home.folder(".local/share/Trash/files/review");
    auto safeEntry = entryFor(safe, "app/build", Safety::safe);
    safeEntry.maker = "Claude Code";
    const TrashEntry missing{(home / ".local/share/Trash/files/missing").string(),
                             "Missing",
                             Safety::safe,
                             t0,
                             99,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt};
    // Named like a Trash, but not the home folder's: emptying it would be refused, so it is not
    // offered.
    const fs::path lookalike = home.file("Trash/files/lookalike", "x");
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

TEST(TrashLedger, RemoveDropsOnlyTheGivenPaths) {
    FakeHome home;
    const TrashLedger ledger = TrashLedger::forHome(home.path());
    ledger.add({{"/t/files/a", "A", Safety::safe, t0, 1, std::nullopt, std::nullopt, std::nullopt},
                {"/t/files/b", "B", Safety::safe, t0, 2, std::nullopt, std::nullopt, std::nullopt}});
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
