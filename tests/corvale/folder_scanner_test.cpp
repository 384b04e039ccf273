/*
 * Tests the Xcode, Android emulator and cache folder scanners against a fake home folder. Each
 * test builds folders in a FakeHome, sets their ages with setAge and their reported sizes through
 * a Sizes object, then runs a scanner on context(home.path()) and checks the ScanResult it
 * returns. The helpers ids and find read candidates back by id or by title. expectOffers runs the
 * table tests, where each Row says whether its folder should be offered.
 */
#include "corvale/folder_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "corvale/cancel.h"
#include "kit/temp_dir.h"
#include "leftover_home.h"
#include "private_mounts.h"

using namespace corvale;
using namespace leftovertest;
using testkit::FakeHome;
namespace fs = std::filesystem;

namespace {

// Collects the candidate ids into a set, so comparisons ignore the order the scanner returns them
// in.
std::set<std::string> ids(const ScanResult& result) {
    std::set<std::string> found;
    for (const auto& candidate : result.candidates) found.insert(candidate.id());
    return found;
}

// Returns the first candidate with this title, or nullptr; callers that dereference the result
// without a check rely on the title being present.
const Candidate* find(const ScanResult& result, const std::string& title) {
    for (const auto& candidate : result.candidates) {
        if (candidate.title() == title) return &candidate;
    }
    return nullptr;
}

// One table row: a folder to create, how old to make it, the size to report for it, and whether
// the scanner should offer it.
struct Row {
    std::string path;  // home-relative folder
    // A negative age puts the modification date in the future, as the cache rows do.
    double age;        // seconds before now
    // Size handed to Sizes for this folder and compared with the scanner's minimum.
    std::int64_t bytes;
    bool offered;
};

// Builds every row's folder with its age and size, scans, and compares the offered ids.
void expectOffers(const std::vector<Row>& rows, ScanResult (*scan)(const ScanContext&),
                  Category category) {
    FakeHome home;
    Sizes sizes;
    std::set<std::string> expected;
    for (const auto& row : rows) home.folder(row.path);
    for (const auto& row : rows) {
        setAge(home / row.path, row.age);
        sizes.set(home / row.path, row.bytes);
        if (row.offered)
            expected.insert(std::string(rawValue(category)) + ":" + (home / row.path).string());
    }
    const auto result = scan(context(home.path()));
    EXPECT_EQ(result.category, category);
    // A scan that finds nothing unusual carries no note.
    EXPECT_FALSE(result.note);
    EXPECT_EQ(ids(result), expected);
}

}  // namespace

TEST(FolderScanner, XcodeThresholds) {
    const double hour = 3600;
    const std::string dd = "Library/Developer/Xcode/DerivedData/",
                      ios = "Library/Developer/Xcode/iOS DeviceSupport/",
                      watch = "Library/Developer/Xcode/watchOS DeviceSupport/",
                      arch = "Library/Developer/Xcode/Archives/";
    // Each pair of rows sits on one boundary. DerivedData is offered at 7 days but not at 7 days
    // less an hour, and at 50,000,000 bytes but not at 49,999,999. Device support is offered at
    // exactly 14 days but not one second sooner. Archives are offered at exactly 60 days but not
    // one second sooner.
    const std::vector<Row> rows = {
        {(dd + "App-7days"), 7 * day, 60'000'000, true},
        {(dd + "App-almost"), 7 * day - hour, 60'000'000, false},
        {(dd + "App-exact"), 30 * day, 50'000'000, true},
        {(dd + "App-byteLess"), 30 * day, 49'999'999, false},
        {(ios + "17.2"), 14 * day, 50'000'000, true},
        {(ios + "17.1"), 14 * day - 1, 90'000'000, false},
        {(watch + "10.1"), 20 * day, 90'000'000, true},
        {(arch + "2025-03-01/MyApp.xcarchive"), 60 * day, 50'000'000, true},
        {(arch + "2025-03-02/Old.xcarchive"), 60 * day - 1, 90'000'000, false},
    };
    expectOffers(rows, FolderScanner::xcode, Category::xcode);
}

TEST(FolderScanner, AndroidAndCacheThresholds) {
    // An emulator needs both 30 days and 50,000,000 bytes, and a folder without the .avd ending is
    // skipped. For caches, the size floor is 100,000,000 bytes and is inclusive, so the
    // 99,999,999-byte rows are left out.
    expectOffers({{".android/avd/Pixel_7.avd", 30 * day, 50'000'000, true},
                  {".android/avd/Pixel_6.avd", 30 * day - 1, 90'000'000, false},
                  {".android/avd/Small.avd", 40 * day, 49'999'999, false},
                  {".android/avd/notes", 40 * day, 90'000'000, false}},
                 FolderScanner::android, Category::android);
    // Caches take no idle days: a date less than a day ahead counts as 0 days, one a day ahead
    // never passes.
    expectOffers({{"Library/Caches/com.example.app", 0, 100'000'000, true},
                  {"Library/Caches/com.example.small", 0, 99'999'999, false},
                  {".cache/soon", -(day - 60), 100'000'000, true},
                  {".cache/later", -day, 500'000'000, false},
                  {".npm/_cacache", 0, 99'999'999, false},
                  {".gradle/caches", 0, 100'000'000, true}},
                 FolderScanner::caches, Category::caches);
}

TEST(FolderScanner, CacheJudgesAndFoldersLeftToOtherScanners) {
    FakeHome home;
    Sizes sizes;
    // Every folder reports 200 MB, above the cache floor, so only which folders the scanner
    // chooses decides what is offered.
    sizes.all(200'000'000);
    for (const char* name : {"Homebrew", "homebrew", "com.example.app", "lm-studio", "Codex",
                             "com.anthropic.claudefordesktop.ShipIt"}) {
        home.folder(fs::path("Library/Caches") / name);
    }
    home.folder(".cache/huggingface");
    home.folder(".cache/pip");
    home.folder(".cache/yarn");  // Yarn 1 on Linux
    home.folder(".npm/_cacache");
    home.file("Library/Caches/loose.bin", "x");
    home.folder("elsewhere/big");
    // A link inside Caches that points at a big folder elsewhere is neither followed nor offered,
    // and neither is the loose file.
    home.link("Library/Caches/linked", home / "elsewhere/big");

    const auto result = FolderScanner::caches(context(home.path()));
    std::set<std::string> titles;
    for (const auto& candidate : result.candidates) titles.insert(candidate.title());
    // The folders named lm-studio, Codex, the ShipIt folder and .cache/huggingface are missing
    // from this set, so the cache scanner leaves them to other scanners; the npm folder is titled
    // "npm cache" rather than by its folder name.
    EXPECT_EQ(titles, (std::set<std::string>{"Homebrew", "homebrew", "com.example.app", "pip",
                                             "yarn", "npm cache"}));

    const std::string download = "Download cache; fills up again by itself.";
    const std::string other =
        "Cache of a program with nothing open right now. May hold large downloads.";
    // Names are matched with their case: "Homebrew" is judged a download cache and safe, while
    // "homebrew" falls back to review.
    EXPECT_EQ(find(result, "Homebrew")->safety(), Safety::safe);
    EXPECT_EQ(find(result, "Homebrew")->reason(), download);
    EXPECT_EQ(find(result, "homebrew")->safety(), Safety::review);
    EXPECT_EQ(find(result, "com.example.app")->reason(), other);
    EXPECT_EQ(find(result, "pip")->safety(), Safety::safe);
    EXPECT_EQ(find(result, "yarn")->safety(), Safety::safe);
    EXPECT_EQ(find(result, "yarn")->reason(), download);

    const Candidate* npm = find(result, "npm cache");
    EXPECT_EQ(npm->id(), "caches:" + (home / ".npm/_cacache").string());
    EXPECT_EQ(npm->safety(), Safety::safe);
    // The npm cache is deleted in place rather than sent to the Trash.
    EXPECT_EQ(npm->action(),
              CleanupAction(CleanupAction::Delete{{home / ".npm/_cacache"}, std::nullopt}));
    EXPECT_EQ(npm->bytes(), 200'000'000);
    EXPECT_EQ(npm->location(), home / ".npm/_cacache");
    EXPECT_FALSE(npm->maker());
}

TEST(FolderScanner, CandidateFieldsAndTitles) {
    FakeHome home;
    Sizes sizes;
    const fs::path derived = home.folder("Library/Developer/Xcode/DerivedData/App-abc");
    const fs::path archive =
        home.folder("Library/Developer/Xcode/Archives/2025-03-01/MyApp 3-1-25, 10.00.xcarchive");
    const fs::path loose = home.folder("Library/Developer/Xcode/Archives/Loose.xcarchive");
    const fs::path pixel = home.folder(".android/avd/Pixel_7.avd");
    const fs::path pixelIni = home.file(".android/avd/Pixel_7.ini", "path=...");
    const fs::path tablet = home.folder(".android/avd/Tablet.avd");
    for (const auto& folder : {derived, archive, loose, pixel, tablet}) {
        setAge(folder, 100 * day);
        // The first number is what bytes() reports; the second is the larger figure the reason
        // quotes as what the file manager shows.
        sizes.set(folder, 300'000'000, 500'000'000);  // 200 MB shared with other folders
    }

    const auto xcode = FolderScanner::xcode(context(home.path()));
    // Loose.xcarchive lies directly in Archives rather than in a dated subfolder, and it is not
    // offered, so only two Xcode candidates come back.
    ASSERT_EQ(xcode.candidates.size(), 2u);
    const Candidate& built = xcode.candidates[0];
    EXPECT_EQ(built.id(), "xcode:" + derived.string());
    EXPECT_EQ(built.category(), Category::xcode);
    EXPECT_EQ(built.title(), "App-abc");
    EXPECT_EQ(built.reason(), "Intermediate build files; Xcode makes them again. The file manager shows " +
                                  formatBytes(500'000'000) + ", but part of it is shared with other folders.");
    EXPECT_EQ(built.bytes(), 300'000'000);
    EXPECT_EQ(built.lastUsed(), now - 100 * day);
    EXPECT_EQ(built.safety(), Safety::safe);
    EXPECT_EQ(built.action(), CleanupAction(CleanupAction::Delete{{derived}, std::nullopt}));
    // The archive title drops the .xcarchive ending. Archives go to the Trash and need review,
    // while DerivedData is deleted and marked safe.
    EXPECT_EQ(xcode.candidates[1].title(), "MyApp 3-1-25, 10.00");
    EXPECT_EQ(xcode.candidates[1].action(), CleanupAction(CleanupAction::Trash{{archive}}));
    EXPECT_EQ(xcode.candidates[1].safety(), Safety::review);

    const auto android = FolderScanner::android(context(home.path()));
    ASSERT_EQ(android.candidates.size(), 2u);
    const Candidate* withIni = find(android, "Pixel_7");
    ASSERT_TRUE(withIni);
    // The matching .ini file beside the .avd folder is trashed together with it; Tablet has no
    // .ini, so only its folder goes.
    EXPECT_EQ(withIni->action(), CleanupAction(CleanupAction::Trash{{pixel, pixelIni}}));
    // Only the first sentence of the reason is checked, since the rest of it is not fixed here.
    EXPECT_EQ(withIni->reason().substr(0, 39), "Android emulator with everything on it.");
    EXPECT_EQ(find(android, "Tablet")->action(), CleanupAction(CleanupAction::Trash{{tablet}}));
}

TEST(FolderScanner, MissingFoldersUntrustedSnapshotAndCancellationGiveNothing) {
    FakeHome empty;
    // A home without any of the scanned folders gives no candidates and no note.
    for (auto scan : {FolderScanner::xcode, FolderScanner::android, FolderScanner::caches}) {
        const auto result = scan(context(empty.path()));
        EXPECT_TRUE(result.candidates.empty());
        EXPECT_FALSE(result.note);
    }

    FakeHome home;
    Sizes sizes;
    sizes.all(500'000'000);
    setAge(home.folder("Library/Developer/Xcode/DerivedData/App"), 30 * day);
    setAge(home.folder(".android/avd/P.avd"), 60 * day);
    home.folder(".cache/thing");
    // Each scanner finds exactly its one folder when the context is trusted, and nothing when the
    // second argument to context is false.
    for (auto scan : {FolderScanner::xcode, FolderScanner::android, FolderScanner::caches}) {
        EXPECT_EQ(scan(context(home.path())).candidates.size(), 1u);
        const auto untrusted = scan(context(home.path(), false));
        EXPECT_TRUE(untrusted.candidates.empty());
        EXPECT_FALSE(untrusted.note);
    }
    std::stop_source stop;
    stop.request_stop();
    // While a CancelScope holding an already stopped token is alive, the cache scan returns no
    // candidates.
    CancelScope scope(stop.get_token());
    EXPECT_TRUE(FolderScanner::caches(context(home.path())).candidates.empty());
}

// A disk mounted on a cache folder, or a folder bound there, can't go to the Trash: not offered.
TEST(FolderScanner, FoldersWhereADiskIsMountedAreNotOffered) {
    // privateMounts gives a reason whenever this test can't make mounts of its own, and the test
    // is then skipped.
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    FakeHome home;
    Sizes sizes;
    sizes.all(500'000'000);
    home.folder(".cache/pip");
    // A tmpfs is mounted on render-cache, and elsewhere/shaders is bind-mounted onto
    // .cache/shaders; both folders also hold 500 MB, so size doesn't explain why they are left
    // out.
    const testkit::Mount disk("render", home / ".cache/render-cache", "tmpfs", 0);
    const testkit::Mount bound((home.folder("elsewhere/shaders")).c_str(), home / ".cache/shaders", nullptr, MS_BIND);
    // errno still holds the failure from the mount that didn't happen.
    if (!disk.mounted || !bound.mounted) GTEST_SKIP() << "can't mount here: " << std::strerror(errno);

    std::set<std::string> titles;
    for (const auto& candidate : FolderScanner::caches(context(home.path())).candidates) titles.insert(candidate.title());
    EXPECT_EQ(titles, std::set<std::string>{"pip"});
}

TEST(FolderScanner, MeasuresRealFolders) {
    FakeHome home;
    // No Sizes object here, so the scanner measures the real 120,000,000-byte file, which is above
    // the cache floor; the total may be larger because the folder itself takes space.
    ASSERT_TRUE(testkit::allocate(home / ".cache/big/blob", 120'000'000));
    const auto result = FolderScanner::caches(context(home.path()));
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_GE(result.candidates[0].bytes(), 120'000'000);
}
