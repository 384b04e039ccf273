// Attacks on cleaning, each on a fake home with a canary beside the attacked item: the cleaner must
// refuse, and every byte of the canary must survive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "corvale/cleaner.h"
#include "corvale/files.h"
#include "corvale/paths.h"
#include "corvale/scan_engine.h"
#include "corvale/shell.h"
#include "kit/temp_dir.h"
#include "private_mounts.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::FakeHome;

namespace {

using A = CleanupAction;
constexpr Date t0 = 1'772'366'400;  // 2026-03-01T12:00:00Z

// Files of known content; `intactAt` checks every byte of each where the canary now lies.
class Canary {
public:
    Canary(const FakeHome& home, const fs::path& folder) : folder_(home / folder) {
        for (const std::string name : {"chapter1.tex", "figures/plot.pdf", "notes"}) {
            std::string content;
            for (std::size_t i = 0; i < 4096; ++i) content += static_cast<char>('a' + (i * 7 + name.size()) % 26);
            home.file(folder / name, content);
            files_.emplace_back(name, content);
        }
    }
    bool intactAt(const fs::path& folder) const {
        for (const auto& [name, content] : files_) {
            if (readFile(folder / name) != content) return false;
        }
        return true;
    }
    bool intact() const { return intactAt(folder_); }
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> files_;
};

// A fake home whose Trash is its own data folder's, with a cleaner for which nothing is open; a
// test may act while the cleaner takes its in-use snapshot.
struct Home {
    FakeHome home;
    fs::path base = realPath(home.path());
    fs::path trash = base / ".local/share/Trash";
    std::function<void()> duringSnapshot;
    Cleaner cleaner{home.path(), ScanSettings(home.path()), Cleaner::trashIn(home / ".local/share"), [this] {
                        if (duringSnapshot) duringSnapshot();
                        return InUse({}, true);
                    }};

    std::optional<std::string> clean(const Candidate& candidate) const {
        return cleaner.run({candidate}).outcomes.at(0).problem;
    }
    // Moves the folder to the Trash through the cleaner and returns where it went.
    fs::path trashed(const fs::path& item) const {
        EXPECT_EQ(clean(candidate(item.filename().string(), A::Trash{{item}})), std::nullopt) << item;
        const auto entries = cleaner.ledger.read();
        return entries.empty() ? fs::path() : fs::path(entries.back().path);
    }
    // The Trash row of the item at `path`, as a scan makes it.
    std::optional<Candidate> row(const fs::path& path) const {
        for (const auto& c : ScanEngine(home.path()).trash().candidates) {
            if (c.location() == path) return c;
        }
        return std::nullopt;
    }
    bool trashIsEmpty() const {
        return (!fs::exists(trash / "files") || fs::is_empty(trash / "files")) &&
               (!fs::exists(trash / "info") || fs::is_empty(trash / "info"));
    }

    static Candidate candidate(const std::string& title, CleanupAction action, Safety safety = Safety::review,
                               std::optional<Date> date = std::nullopt) {
        return Candidate(title, Category::caches, title, "", 0, date, safety, std::move(action), std::nullopt,
                         std::nullopt);
    }
};

}  // namespace

// The first check refuses a link at the path; the snapshot of what is open can take a minute, and a
// swap made meanwhile must never let the cleaner act on another folder of the user's.
TEST(CleanerAttacks, ASwapDuringTheInUseSnapshotMovesNothing) {
    const struct {
        std::string what;
        std::function<void(Home&)> swap;
        std::string problem;
        fs::path canaryAfter;  // where the canary lies after the swap, relative to the home
    } cases[] = {
        {"a link put in place of the item",
         [](Home& h) {
             fs::rename(h.home / "p/node_modules", h.home / "p/node_modules-old");
             h.home.link("p/node_modules", h.home / "p/thesis");
         },
         "node_modules is a link.", "p/thesis"},
        {"another folder renamed into its place",
         [](Home& h) {
             fs::rename(h.home / "p/node_modules", h.home / "p/node_modules-old");
             fs::rename(h.home / "p/thesis", h.home / "p/node_modules");
         },
         "node_modules changed while Brindlecap was checking it.", "p/node_modules"},
        {"its folder swapped for a link to one holding the same name",
         [](Home& h) {
             fs::rename(h.home / "p", h.home / "p-old");
             h.home.folder("q");
             fs::rename(h.home / "p-old/thesis", h.home / "q/node_modules");
             h.home.link("p", h.home / "q");
         },
         "node_modules changed while Brindlecap was checking it.", "q/node_modules"},
    };
    for (const bool forGood : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = c.what + (forGood ? " (delete)" : " (trash)");
            Home h;
            const fs::path item = h.home.file("p/node_modules/left-pad/index.js", "x").parent_path().parent_path();
            const Canary canary(h.home, "p/thesis");
            h.duringSnapshot = [&] { c.swap(h); };
            const CleanupAction action = forGood ? CleanupAction(A::Delete{{item}, std::nullopt}) : A::Trash{{item}};

            EXPECT_EQ(h.clean(Home::candidate("leftover", action)), c.problem) << what;
            EXPECT_TRUE(canary.intactAt(h.home / c.canaryAfter)) << what;
            EXPECT_TRUE(h.trashIsEmpty()) << what;
            EXPECT_TRUE(h.cleaner.ledger.read().empty()) << what;
        }
    }
}

// The ledger is a file the user can edit: a path that merely reads like a Trash item never leads to
// deleting for good what lies there.
TEST(CleanerAttacks, AHandEditedLedgerDeletesNothing) {
    Home h;
    const fs::path files = h.trash / "files";
    // Another program's item in the real Trash, and a folder of the user's that is named Trash.
    const Canary other(h.home, ".local/share/Trash/files/other-program");
    h.home.file(".local/share/Trash/info/other-program.trashinfo", "[Trash Info]\nPath=/elsewhere\n");
    const Canary mine(h.home, "p/Trash/files/notes");
    const fs::path lookalike = h.base / "p/Trash/files/notes";

    const fs::path targets[] = {files / ".", files / "other-program/..", lookalike, files / "./other-program"};
    std::vector<TrashEntry> entries;
    for (const auto& target : targets) {
        // Written where the ledger looks for the item's .trashinfo, so that each entry confirms.
        h.home.file(target.parent_path().parent_path() / "info" / (target.filename().string() + ".trashinfo"),
                    "[Trash Info]\nPath=/forged\nDeletionDate=2026-03-01T13:00:00\n");
        const auto entry = TrashLedger::record(target, "forged", Safety::safe, t0, std::nullopt);
        ASSERT_TRUE(entry && TrashLedger::confirms(*entry)) << target;
        entries.push_back(*entry);
    }
    h.cleaner.ledger.add(entries);
    ASSERT_EQ(h.cleaner.ledger.read().size(), std::size(targets));
    EXPECT_FALSE(h.row(files / ".")) << "a row is offered for the Trash's own files folder";

    for (const auto& target : targets) {
        const auto problem = h.clean(Home::candidate("forged", A::EmptyTrash{{target}}, Safety::safe, t0));
        EXPECT_EQ(problem, "Brindlecap didn't put " + target.filename().string() + " in the Trash.") << target;
    }
    EXPECT_TRUE(other.intact());
    EXPECT_EQ(readFile(h.trash / "info/other-program.trashinfo"), "[Trash Info]\nPath=/elsewhere\n");
    EXPECT_TRUE(mine.intact());
    EXPECT_EQ(h.cleaner.ledger.read().size(), std::size(targets));
}

// Deleting for good never enters another mounted disk, nor removes anything of a folder holding one.
TEST(CleanerAttacks, AMountInsideStopsDeletingBeforeAnythingGoes) {
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    const struct {
        std::string what;
        bool bind;
    } cases[] = {{"tmpfs", false}, {"bind mount on the same disk", true}};
    for (const auto& c : cases) {
        Home h;
        for (const char* name : {"a", "b", "c", "m0", "n/deep", "z"}) h.home.file(fs::path("p/build") / name, name);
        const fs::path inTrash = h.trashed(h.home / "p/build");
        ASSERT_FALSE(inTrash.empty()) << c.what;
        const Canary beside(h.home, "keep");
        const testkit::Mount mount(c.bind ? (h.base / "keep").c_str() : "canary", inTrash / "m",
                                   c.bind ? nullptr : "tmpfs", c.bind ? MS_BIND : 0);
        if (!mount.mounted) GTEST_SKIP() << "can't mount here: " << std::strerror(errno);
        const std::optional<Canary> onTmpfs =
            c.bind ? std::nullopt : std::optional<Canary>(Canary(h.home, inTrash.lexically_relative(h.base) / "m"));

        const auto row = h.row(inTrash);
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(h.clean(*row), "build holds another mounted disk, so it stays.") << c.what;
        for (const char* name : {"a", "b", "c", "m0", "n/deep", "z"}) {
            EXPECT_EQ(readFile(inTrash / name), std::string(name)) << c.what;
        }
        EXPECT_TRUE(beside.intact()) << c.what;
        EXPECT_TRUE(!onTmpfs || onTmpfs->intact()) << c.what;
        EXPECT_TRUE(h.row(inTrash)) << c.what;
    }
}

// Depth is bounded neither by recursion nor by how many descriptors may be open.
TEST(CleanerAttacks, AFolderDeeperThanTheDescriptorLimitGoesWhole) {
    Home h;
    const Canary canary(h.home, "p/keep");
    fs::path deep = "p/deep";
    for (int level = 0; level < 300; ++level) deep /= "level";
    h.home.file(deep / "file", "x");
    h.home.link(deep / "to-canary", h.base / "p/keep");
    const fs::path inTrash = h.trashed(h.home / "p/deep");
    const auto row = h.row(inTrash);
    ASSERT_TRUE(row);

    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit low = limit;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto problem = h.clean(*row);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    EXPECT_EQ(problem, std::nullopt);
    EXPECT_FALSE(fs::exists(fs::symlink_status(inTrash)));
    EXPECT_TRUE(h.trashIsEmpty());
    EXPECT_TRUE(canary.intact());
}

// A name whose .trashinfo would be longer than a file name may be goes under a shorter name, never
// over what the Trash holds, and can still be deleted for good from its row.
TEST(CleanerAttacks, ALongNameIsTrashedUnderAShortenedName) {
    Home h;
    std::string name;
    for (int i = 0; i < 123; ++i) name += "\xC3\xA9";  // é
    name += ".log";                                     // 250 bytes
    const fs::path first = h.home.file("p/first/" + name, "first");
    const fs::path second = h.home.file("p/second/" + name, "second");
    // Another program's item under the name the first would be shortened to.
    const std::string shortened = name.substr(0, 240) + ".log";
    const Canary other(h.home, ".local/share/Trash/files/" + shortened);

    const fs::path a = h.trashed(first);
    const fs::path b = h.trashed(second);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const auto& [trashed, original, content] : {std::tuple{a, first, "first"}, std::tuple{b, second, "second"}}) {
        const std::string inTrash = trashed.filename().string();
        EXPECT_LE(inTrash.size() + std::strlen(".trashinfo"), 255u) << inTrash;
        EXPECT_TRUE(inTrash.ends_with(".log")) << inTrash;
        EXPECT_EQ(readFile(trashed), content);
        const auto info = readFile(h.trash / "info" / (inTrash + ".trashinfo"));
        ASSERT_TRUE(info) << inTrash;
        std::string encoded;
        for (int i = 0; i < 123; ++i) encoded += "%C3%A9";
        const std::string path = "Path=" + realPath(original.parent_path()).string() + "/" + encoded + ".log\n";
        EXPECT_NE(info->find(path), std::string::npos) << *info;
    }
    EXPECT_TRUE(other.intact());

    const auto row = h.row(a);
    ASSERT_TRUE(row);
    EXPECT_EQ(h.clean(*row), std::nullopt);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_TRUE(other.intact());
}

// A name that is not UTF-8 is kept in the ledger byte for byte, so its row is offered and deletes
// that item, not one whose name reads the same once the bad bytes are replaced.
TEST(CleanerAttacks, ANameThatIsNotUtf8IsKeptExactly) {
    Home h;
    const fs::path item = h.home.file("p/caf\xE9/data", "latin-1 name").parent_path();
    const Canary lookalike(h.home, ".local/share/Trash/files/caf\xEF\xBF\xBD");  // U+FFFD in place of the byte
    const fs::path trashed = h.trashed(item);
    ASSERT_EQ(trashed, h.trash / "files/caf\xE9");

    const std::string ledger = *readFile(h.cleaner.ledger.file);
    EXPECT_TRUE(ledger.starts_with(R"([{"path":"file:///)")) << ledger;
    EXPECT_NE(ledger.find(R"(/Trash/files/caf%E9",)"), std::string::npos) << ledger;
    const auto row = h.row(trashed);
    ASSERT_TRUE(row);
    EXPECT_EQ(h.clean(*row), std::nullopt);
    EXPECT_FALSE(fs::exists(trashed));
    EXPECT_TRUE(lookalike.intact());

    // Entries written before keep reading as they were, "%" and all; a broken escape is a bad value.
    const std::string plain = R"({"path":"/t/files/100%25","title":"A","safety":0,"date":"2026-03-01T12:00:00Z","fileID":1})";
    writeFileAtomically(h.cleaner.ledger.file, "[" + plain + "]");
    EXPECT_EQ(h.cleaner.ledger.read().at(0).path, "/t/files/100%25");
    const std::string broken = R"({"path":"file:///t/%G1","title":"B","safety":0,"date":"2026-03-01T12:00:00Z","fileID":1})";
    writeFileAtomically(h.cleaner.ledger.file, "[" + plain + "," + broken + "]");
    EXPECT_TRUE(h.cleaner.ledger.read().empty());
}

// Beside the freedesktop.org Trash tools people use: an item the user puts back and trashes again
// keeps its name, inode and birth time, yet from then on it is theirs, never Brindlecap's to delete.
TEST(CleanerAttacks, AnItemRestoredAndTrashedAgainWithTrashCliIsNeverDeleted) {
    if (!Shell::find("trash-put") || !Shell::find("trash-restore")) GTEST_SKIP() << "trash-cli is not installed";
    Home h;
    // trash-cli finds the Trash through these, as the cleaner here does; never the real one.
    const auto inFakeHome = [&](std::vector<std::string> command) {
        command.insert(command.begin(), {"HOME=" + h.base.string(), "XDG_DATA_HOME=" + (h.base / ".local/share").string()});
        return Shell::run("env", command, 60);
    };
    const fs::path target = h.home.file("p/app/target/debug/app", "built").parent_path().parent_path();
    const fs::path trashed = h.trashed(target);
    const auto row = h.row(trashed);
    ASSERT_TRUE(row) << "the item Brindlecap trashed is offered";

    // trash-restore asks which item to put back: the only one, 0.
    const auto restored =
        inFakeHome({"sh", "-c", "printf '0\\n' | trash-restore \"$1\"", "sh", (h.base / "p/app").string()});
    ASSERT_TRUE(restored.ok()) << restored.stderr;
    ASSERT_TRUE(fs::exists(target / "debug/app")) << restored.text();
    const Canary notes(h.home, "p/app/target/NOTES-keep");
    const auto put = inFakeHome({"trash-put", target.string()});
    ASSERT_TRUE(put.ok()) << put.stderr;
    ASSERT_TRUE(notes.intactAt(trashed / "NOTES-keep")) << "trash-put chose another name";

    EXPECT_FALSE(h.row(trashed)) << "offered as Brindlecap's";
    EXPECT_EQ(h.clean(*row), "Brindlecap didn't put target in the Trash.");
    EXPECT_TRUE(notes.intactAt(trashed / "NOTES-keep"));
    EXPECT_TRUE(fs::exists(h.trash / "info/target.trashinfo"));
}
