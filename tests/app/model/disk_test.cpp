/*
 * Tests the disk side of AppModel using a testkit::Harness whose fake disk service plays back
 * scripted scan results, cleanups and free-space readings under a fake clock. Helpers build
 * candidates (item), group them into per-category ScanResults (byCategory), and either install a
 * scan that runs to its end (scanned) or one held at gates (holdScan), so a test can look at the
 * model in the middle of a scan. Some tests set model.results and model.selected directly. Others
 * go through rescan, choose and remove, followed by harness.settle. They cover how rows are
 * grouped, ordered and worded, hints and warnings, when scans run, the two-press confirmation, and
 * how cleanup outcomes are reported and folded back into the rows.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "corvale/docker_scanner.h"
#include "kit/fakes.h"
#include "model/app_model.h"
#include "model/observation.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using corvale::Candidate;
using corvale::Category;
using corvale::CleanupAction;
using corvale::Safety;
using corvale::ScanResult;
using testkit::FakeFeed;
using testkit::Gate;

namespace {

// Sizes are decimal: one GB is 10^9 bytes.
constexpr std::int64_t GB = 1'000'000'000;

// Three actions, one per kind of outcome the wording distinguishes: to the Trash (Delete), gone at
// once (DockerImages), and gone for good (EmptyTrash).
const CleanupAction toTrash = CleanupAction::Delete{{"/p"}, std::nullopt};
const CleanupAction atOnce = CleanupAction::DockerImages{};
const CleanupAction forGood = CleanupAction::EmptyTrash{{"/t"}};

// The name serves as both the candidate's id part and its title, and the reason is derived from
// it. The default is a safe candidate that goes to the Trash.
Candidate item(Category category, const std::string& name, std::int64_t bytes,
               Safety safety = Safety::safe, std::optional<CleanupAction> action = toTrash) {
    return Candidate(name, category, name, "Reason of " + name, bytes, std::nullopt, safety,
                     std::move(action), std::nullopt, std::nullopt);
}

// The same "category:name" id that the model keeps in selected, so ids built here and candidate
// ids can be mixed.
std::string id(Category category, const std::string& name) {
    return std::string(corvale::rawValue(category)) + ":" + name;
}

// try_emplace makes one result per category the first time that category appears. Candidates keep
// their input order within it.
std::map<Category, ScanResult> byCategory(const std::vector<Candidate>& candidates) {
    std::map<Category, ScanResult> all;
    for (const Candidate& c : candidates) {
        all.try_emplace(c.category(), c.category(), std::vector<Candidate>{});
        all.at(c.category()).candidates.push_back(c);
    }
    return all;
}

std::vector<std::string> rowIds(const AppModel& model) {
    std::vector<std::string> ids;
    for (const auto& row : model.rows()) ids.push_back(row.id);
    return ids;
}

const AppModel::DiskRow* row(const AppModel& model, const std::string& rowId) {
    for (const auto& r : model.rows()) {
        if (r.id == rowId) return &r;
    }
    return nullptr;
}

// A scan whose feed yields these results, held before result i until `gates[i]` opens (and before
// its end by the last gate).
std::vector<std::shared_ptr<Gate>> holdScan(testkit::Harness& harness,
                                            std::vector<ScanResult> results) {
    std::vector<std::shared_ptr<Gate>> gates;
    for (std::size_t i = 0; i <= results.size(); ++i) gates.push_back(std::make_shared<Gate>());
    harness.disk->feed = [gates, results, first = true](
                             const corvale::ScanSettings&) mutable -> std::unique_ptr<ScanFeed> {
        auto feed = std::make_unique<FakeFeed>();
        feed->results = results;
        if (std::exchange(first, false)) feed->gates = gates;
        return feed;
    };
    return gates;
}

void openAll(const std::vector<std::shared_ptr<Gate>>& gates) {
    for (const auto& gate : gates) gate->open();
}

// A finished scan that found these candidates.
void scanned(testkit::Harness& harness, const std::vector<Candidate>& candidates) {
    // Each scan with this feed reports every category found in the map's order. rescan followed by
    // settle returns only when that scan has ended.
    harness.disk->feed = [all = byCategory(candidates)](const corvale::ScanSettings&) {
        auto feed = std::make_unique<FakeFeed>();
        for (const auto& [category, result] : all) feed->results.push_back(result);
        return feed;
    };
    harness.model().rescan();
    harness.settle();
}

class Disk : public ::testing::Test {
protected:
    // A fixed English locale and time zone make sizes and words match the expected strings.
    void SetUp() override { Wording::useLocale("en_US", "America/New_York"); }
    testkit::Harness harness;
    AppModel& model = harness.model();
};

}  // namespace

// 999,999 bytes falls below the cut and exactly 1,000,000 is kept. The blocked 5 GB item has no
// action, so it is dropped. Worked total: 3 + 3 + 2 + 1 MB = 9,000,000 bytes.
TEST_F(Disk, RowsKeepActionableCandidatesOfAMillionBytesOrMoreLargestFirst) {
    model.results.set(byCategory({
        item(Category::caches, "edge", 999'999),
        item(Category::caches, "million", 1'000'000),
        item(Category::caches, "blocked", 5 * GB, Safety::blocked, std::nullopt),
        item(Category::caches, "small", 2'000'000),
        item(Category::caches, "big", 3'000'000),
        item(Category::caches, "big too", 3'000'000),
    }));
    ASSERT_EQ(model.rows().size(), 1u);
    const auto& r = model.rows()[0];
    EXPECT_EQ(r.id, "safe-caches");
    EXPECT_EQ(r.title, u"Caches"_s);
    std::vector<std::string> ids;
    for (const auto& c : r.items) ids.push_back(c.title());
    EXPECT_EQ(ids, (std::vector<std::string>{"big", "big too", "small", "million"}))
        << "equal sizes keep the scanner's order";
    EXPECT_EQ(total(r.items), 9'000'000);
}

TEST_F(Disk, SafeRowsComeFirstThenLargerTotalsThenCategoryOrder) {
    model.results.set(byCategory({
        item(Category::docker, "images", 50 * GB, Safety::review, atOnce),
        item(Category::docker, "cache", 1 * GB, Safety::safe, CleanupAction::DockerBuildCache{}),
        item(Category::buildFolders, "shop", 2 * GB),
        item(Category::caches, "pip", 1 * GB),
        item(Category::worktrees, "feature", 1 * GB, Safety::review),
        item(Category::apps, "Old Editor", 3 * GB, Safety::review),
    }));
    // Safe rows come first, then review rows, each ordered by total: safe-buildFolders at 2 GB,
    // then the two 1 GB safe rows in category order, then review docker 50 GB, apps 3 GB,
    // worktrees 1 GB.
    EXPECT_EQ(rowIds(model),
              (std::vector<std::string>{"safe-buildFolders", "safe-docker", "safe-caches",
                                        "review-docker", "review-apps", "review-worktrees"}));
    EXPECT_EQ(row(model, "safe-docker")->title, u"Docker build cache"_s);
    EXPECT_EQ(row(model, "review-docker")->title, u"Docker images"_s);
    EXPECT_EQ(row(model, "review-apps")->title, Wording::isolated(u"Old Editor"_s))
        << "one app: its own name";

    // Adding a second app makes the row's title the category title instead of the app's own name.
    model.results.modify([](auto& all) {
        all.at(Category::apps)
            .candidates.push_back(item(Category::apps, "Old IDE", GB, Safety::review));
    });
    EXPECT_EQ(row(model, "review-apps")->title, u"Unused apps"_s);
}

TEST_F(Disk, RowWords) {
    struct Case {
        const char* name;
        std::vector<std::optional<CleanupAction>> actions;
        std::optional<QString> afterwards;
    };
    const Case cases[] = {
        {"all to the Trash", {toTrash, CleanupAction::Trash{{"/a"}}}, u"to the Trash"_s},
        {"Trash and at once", {toTrash, atOnce}, u"partly to the Trash"_s},
        {"for good and at once", {forGood, atOnce}, u"gone at once"_s},
        {"for good alone", {forGood}, u"gone for good"_s},
        {"nothing to say", {CleanupAction::ReturnColimaSpace{}}, std::nullopt},
        {"worktree", {CleanupAction::RemoveWorktree{"/r", "/r/w", "feat"}}, u"gone, branch stays"_s},
        {"detached worktree", {CleanupAction::RemoveWorktree{"/r", "/r/w"}}, u"gone at once"_s},
    };
    for (const Case& c : cases) {
        // A row built by hand with no items. The loop below gives it one caches item per action.
        AppModel::DiskRow r{"safe-caches", Category::caches, u"Caches"_s, Safety::safe, {}};
        for (std::size_t i = 0; i < c.actions.size(); ++i)
            r.items.push_back(
                item(Category::caches, std::to_string(i), GB, Safety::safe, c.actions[i]));
        EXPECT_EQ(r.afterwards(), c.afterwards) << c.name;
    }

    AppModel::DiskRow one{"review-caches",
                          Category::caches,
                          u"Caches"_s,
                          Safety::review,
                          {item(Category::caches, "pip", GB)}};
    // With a single item, detail is its isolated title and isolated reason. With several items, it
    // is the category detail for the row's safety level.
    EXPECT_EQ(one.detail(),
              Wording::isolated(u"pip"_s) + u". "_s + Wording::isolated(u"Reason of pip"_s));
    one.items.push_back(item(Category::caches, "npm", GB));
    EXPECT_EQ(one.detail(), u"Caches. From programs that have nothing open right now."_s);
    EXPECT_EQ(categoryDetail(Category::docker, Safety::safe),
              u"Docker build cache. Docker makes this again on the next build."_s);
    EXPECT_EQ(
        categoryDetail(Category::trash, Safety::review),
        u"Trash. Moved to the Trash by Brindlecap. Look at it there before it goes for good."_s);
    EXPECT_EQ(categoryDetail(Category::buildFolders, Safety::review),
              u"Build folders. Comes back on the next install or build."_s);
}

TEST_F(Disk, SafeNames) {
    struct Case {
        Category category;
        int count;
        QString name;
    };
    const Case cases[] = {
        {Category::apps, 1, Wording::isolated(u"app0"_s)},  // an app's own name
        {Category::apps, 3, u"3 apps"_s},
        {Category::buildFolders, 1, u"1 build folder"_s},
        {Category::buildFolders, 12, u"12 build folders"_s},
        {Category::worktrees, 2, u"2 worktrees"_s},
        {Category::simulators, 1, u"1 simulator"_s},
        {Category::xcode, 2, u"Xcode build data"_s},
        {Category::caches, 1, u"caches"_s},
        {Category::models, 1, u"local models"_s},
        {Category::trash, 1, u"the Trash"_s},
        {Category::docker, 1, u"Docker build cache"_s},
        {Category::agents, 2, u"Claude and Codex caches"_s},
        {Category::android, 1, u"Android emulators"_s},
    };
    for (const Case& c : cases) {
        // A 9 GB review cache is always present, so only the safe category's name shows. The loop
        // names items app0, app1 and so on, which is why one app is named app0.
        std::vector<Candidate> found{item(Category::caches, "review", 9 * GB, Safety::review)};
        for (int i = 0; i < c.count; ++i)
            found.push_back(item(c.category, "app" + std::to_string(i), GB));
        model.results.set(byCategory(found));
        EXPECT_EQ(model.safeNames(), std::vector<QString>{c.name}) << c.name.toStdString();
    }
}

TEST_F(Disk, DefaultHint) {
    EXPECT_TRUE(model.isLooking()) << "before the first scan";
    EXPECT_EQ(model.defaultHint(), u"Takes about a minute."_s);
    scanned(harness, {});
    EXPECT_FALSE(model.isLooking());
    EXPECT_EQ(model.defaultHint(), u"Nothing to clean up."_s);

    scanned(harness, {item(Category::caches, "pip", GB)});
    EXPECT_EQ(model.defaultHint(), u"Tick what can go."_s) << "no measurable growth";

    const Date now = model.now();
    // The two history points differ by 8 GB over 4 days, which the hint words as 2 GB a day.
    model.history.set({{now - 4 * 86400, 10 * GB}, {now, 2 * GB}});
    EXPECT_EQ(model.defaultHint(), u"Growing 2 GB a day. Tick what can go."_s);
}

// A partial scan says why, each reason once, and never that there is nothing to clean up.
TEST_F(Disk, APartialScanSaysWhy) {
    const std::string docker =
        "Docker didn't answer, so Brindlecap couldn't tell what is in use and lists nothing that "
        "might be.";
    const std::string files =
        "Part of the scan stopped on too many open files, so it may have missed something.";
    // Builds a finished scan in which each listed category carries a reason it is incomplete. A
    // category with no finds gets an empty result so that it can carry the reason.
    const auto partial = [&](std::vector<std::pair<Category, std::string>> reasons,
                             std::vector<Candidate> found) {
        std::map<Category, ScanResult> all = byCategory(found);
        for (const auto& [category, why] : reasons) {
            all.try_emplace(category, category, std::vector<Candidate>{});
            all.at(category).incomplete = why;
        }
        std::vector<ScanResult> results;
        for (auto& [category, result] : all) results.push_back(result);
        harness.disk->feed = [results](const corvale::ScanSettings&) {
            auto feed = std::make_unique<FakeFeed>();
            feed->results = results;
            return feed;
        };
        model.rescan();
        harness.settle();
    };
    // The same reason given by two categories is said once. With nothing found, the partial scan
    // does not say there is nothing to clean up.
    partial({{Category::caches, docker}, {Category::models, docker}}, {});
    EXPECT_EQ(model.defaultHint(), QString::fromStdString(docker));
    partial({{Category::caches, docker}, {Category::apps, files}},
            {item(Category::docker, "old", GB)});
    // Different reasons are joined in category order, and "Tick what can go." follows because one
    // candidate was found.
    EXPECT_EQ(model.defaultHint(),
              QString::fromStdString(docker + " " + files) + u" Tick what can go."_s);
}

// Settings says what Disk and Running leave out of Docker; not that Docker is stopped.
TEST_F(Disk, TheDockerNoteIsForSettings) {
    // Runs a scan whose only result is a docker result with this note, then returns what the model
    // shows for Settings.
    const auto noted = [&](std::optional<std::string> note) {
        harness.disk->feed = [note](const corvale::ScanSettings&) {
            auto feed = std::make_unique<FakeFeed>();
            feed->results = {ScanResult(Category::docker, {}, note)};
            return feed;
        };
        model.rescan();
        harness.settle();
        return model.dockerNote();
    };
    EXPECT_EQ(model.dockerNote(), std::nullopt) << "before any scan";
    const std::string elsewhere =
        "Docker here uses the engine at tcp://203.0.113.7:2376, on another computer, so Disk and "
        "Running leave it "
        "out.";
    EXPECT_EQ(noted(elsewhere), Wording::isolated(elsewhere));
    // The scanner's own not-running note is not shown, as the comment above the test says.
    EXPECT_EQ(noted(corvale::DockerScanner::notRunning), std::nullopt);
    EXPECT_EQ(noted(std::nullopt), std::nullopt);
}

TEST_F(Disk, RowsFillInCategoryByCategoryAndTheEndTrimsTheTicks) {
    scanned(harness, {item(Category::caches, "pip", GB), item(Category::docker, "old", GB)});
    // "gone:x" matches no candidate. It and the docker tick must be trimmed once the new scan ends
    // without them.
    model.choose({id(Category::caches, "pip"), id(Category::docker, "old"), "gone:x"}, true);
    model.asks.set(true);

    // Gate 0 holds before the buildFolders result, gate 1 before the empty docker result, and gate
    // 2 before the scan's end.
    auto gates = holdScan(
        harness, {ScanResult(Category::buildFolders, {item(Category::buildFolders, "shop", GB)}),
                  ScanResult(Category::docker, {})});
    std::vector<Animation> changes;
    Tracker tracker([&](Animation a) { changes.push_back(a); });
    // The tracker records each animation the model uses when the rows it read change.
    tracker.track([&] { (void)model.rows(); });
    // Moves the clock forward, so lastScan checked at the end must equal this later time.
    harness.clock->advance(10s);
    model.rescan();
    testkit::waitUntil([&] { return gates[0]->reached(); });
    EXPECT_TRUE(model.isScanning());
    EXPECT_FALSE(model.isLooking()) << "rows of the last scan still show";

    gates[0]->open();
    testkit::waitUntil([&] { return model.results().contains(Category::buildFolders); });
    // Three 1 GB safe rows: buildFolders comes from the running scan, while caches and docker are
    // still the last scan's.
    EXPECT_EQ(rowIds(model),
              (std::vector<std::string>{"safe-docker", "safe-buildFolders", "safe-caches"}))
        << "categories not reported yet keep the last scan's result";
    EXPECT_EQ(changes, std::vector<Animation>{Spring({0.5, 1.0})});

    gates[1]->open();
    testkit::waitUntil([&] { return gates[2]->reached(); });
    // The empty docker result removes its row right away, before the scan ends.
    EXPECT_EQ(rowIds(model), (std::vector<std::string>{"safe-buildFolders", "safe-caches"}));
    EXPECT_TRUE(model.isScanning());
    EXPECT_TRUE(model.asks()) << "ticks are trimmed only at the end";

    harness.disk->free = {500 * GB, 7 * GB};
    gates[2]->open();
    harness.settle();
    EXPECT_FALSE(model.isScanning());
    // At the end only ticks whose candidates still exist remain: the docker tick and "gone:x" go.
    EXPECT_EQ(model.selected(), std::set<std::string>{id(Category::caches, "pip")});
    EXPECT_FALSE(model.asks()) << "the trim withdrew the confirmation";
    EXPECT_EQ(model.disk().free, 7 * GB);
    EXPECT_EQ(model.lastScan(), harness.clock->now());
}

TEST_F(Disk, RescansDuringAScanFoldIntoOneMore) {
    auto gates = holdScan(harness, {ScanResult(Category::caches, {})});
    model.rescan();
    testkit::waitUntil([&] { return gates[0]->reached(); });
    model.rescan();
    model.rescan();
    // A scan ask made while a scan runs only sets scanAgain. Several of them still give exactly
    // one more scan, so scans ends at 2.
    model.refreshDisk();  // no scan has ended yet: it asks for one, which finds one running
    EXPECT_TRUE(model.scanAgain);
    openAll(gates);
    harness.settle();
    EXPECT_EQ(harness.disk->scans, 2);
    EXPECT_FALSE(model.scanAgain);
    EXPECT_FALSE(model.isScanning());
}

TEST_F(Disk, OpeningTheTabScansOnlyWhenTheLastScanIsOverAnHourOld) {
    scanned(harness, {});
    ASSERT_EQ(harness.disk->scans, 1);
    harness.clock->advance(3600s);
    harness.disk->free = {500 * GB, 1 * GB};
    model.refreshDisk();
    harness.settle();
    // Exactly 3,600 s is not over an hour, so no scan starts. One more second is.
    EXPECT_EQ(harness.disk->scans, 1) << "3,600 s: not yet";
    EXPECT_EQ(model.disk().free, 1 * GB) << "the free space is read either way";
    harness.clock->advance(1s);
    model.refreshDisk();
    harness.settle();
    EXPECT_EQ(harness.disk->scans, 2);
}

TEST_F(Disk, ScanSettingsTakeTheChosenFoldersElseTheFoundOnes) {
    harness.disk->projectFolders = {"/home/u/Projects"};
    // With no folders chosen, the roots are the project folders the disk service found.
    EXPECT_EQ(model.scanSettings().roots, harness.disk->projectFolders);
    model.chosenFolders.set(std::vector<std::string>{});
    // Once chosenFolders is set, even to an empty list, it replaces the found folders.
    EXPECT_TRUE(model.scanSettings().roots.empty()) << "an empty choice is a choice";
    model.chosenFolders.set(std::vector<std::string>{"/src"});
    corvale::ScanSettings expected(model.home());
    expected.roots = {"/src"};
    EXPECT_EQ(model.scanSettings(), expected);
}

TEST_F(Disk, Warning) {
    struct Case {
        const char* name;
        std::vector<Candidate> found;
        std::vector<std::string> ticked;
        std::optional<QString> warning;
    };
    const Candidate pip = item(Category::caches, "pip", 2 * GB, Safety::review);
    const Candidate npm = item(Category::caches, "npm", GB, Safety::review);
    const Candidate images = item(Category::docker, "images", GB, Safety::review, atOnce);
    const Candidate safe = item(Category::buildFolders, "shop", 5 * GB, Safety::safe, atOnce);
    std::vector<Candidate> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(item(Category::caches, "c" + std::to_string(i), GB, Safety::review));
    std::vector<Candidate> rowsOfFive{item(Category::docker, "d", 5 * GB, Safety::review),
                                      item(Category::worktrees, "w", 4 * GB, Safety::review),
                                      item(Category::caches, "c", 3 * GB, Safety::review),
                                      item(Category::apps, "a", 2 * GB, Safety::review),
                                      item(Category::agents, "g", GB, Safety::review)};
    std::vector<std::string> allFive;
    for (const auto& c : rowsOfFive) allFive.push_back(c.id());
    // Only review ticks warn. When any ticked item won't come back, the warning names only the
    // rows holding such items. More than three rows are named as the first two plus a count of the
    // rest. A row with several ticks shows its title and the tick count, and the only ticked item
    // of a row shows the row's title.
    const Case cases[] = {
        {"nothing ticked", {pip}, {}, std::nullopt},
        {"safe ticks never warn", {safe}, {safe.id()}, std::nullopt},
        {"the only item of its row", {pip}, {pip.id()}, u"This goes to the Trash: Caches."_s},
        {"one of two",
         {pip, npm},
         {npm.id()},
         u"This goes to the Trash: "_s + Wording::isolated(u"npm"_s) + u'.'},
        {"only what won't come back",
         {pip, images},
         {pip.id(), images.id()},
         u"This won't come back on its own: Docker images."_s},
        {"three of five",
         five,
         {five[0].id(), five[2].id(), five[4].id()},
         u"This goes to the Trash: Caches (3 items)."_s},
        {"five rows", rowsOfFive, allFive,
         u"This goes to the Trash: Docker images, Worktrees, and 3 more."_s},
        {"three rows stay named",
         {rowsOfFive[0], rowsOfFive[1], rowsOfFive[2]},
         {allFive[0], allFive[1], allFive[2]},
         u"This goes to the Trash: Docker images, Worktrees, and Caches."_s},
    };
    for (const Case& c : cases) {
        model.results.set(byCategory(c.found));
        model.selected.set({c.ticked.begin(), c.ticked.end()});
        EXPECT_EQ(model.warning(), c.warning) << c.name;
    }

    // Several ticks in a row whose first item goes to the Trash: the row is named by a later one
    // that won't come back.
    const Candidate cache = item(Category::caches, "cache", 3 * GB, Safety::review);
    const Candidate models = item(Category::caches, "models", GB, Safety::review, atOnce);
    model.results.set(byCategory({cache, models}));
    model.selected.set({cache.id(), models.id()});
    EXPECT_EQ(model.warning(), u"This won't come back on its own: Caches (2 items)."_s);
}

TEST_F(Disk, SafeTicksRemoveAtOnceWithoutAsking) {
    const Candidate shop = item(Category::buildFolders, "shop", 2 * GB);
    scanned(harness, {shop});
    model.choose({shop.id()}, true);
    model.remove();
    // A safe tick needs no confirmation: removal starts at once with progress 0 of 1, and nothing
    // is announced.
    EXPECT_FALSE(model.asks());
    EXPECT_EQ(model.removing(), (AppModel::Progress{0, 1}));
    harness.settle();
    EXPECT_EQ(model.removing(), std::nullopt);
    EXPECT_TRUE(harness.announcer->said.empty());
    EXPECT_TRUE(model.rows().empty());
}

TEST_F(Disk, TheConfirmingPressCountsHalfASecondAfterTheQuestion) {
    const Candidate pip = item(Category::caches, "pip", 2 * GB, Safety::review);
    scanned(harness, {pip, item(Category::caches, "npm", GB, Safety::review)});
    model.choose({pip.id()}, true);
    model.remove();
    // The first press stamps askedAt and announces the warning instead of removing.
    EXPECT_TRUE(model.asks()) << "the first press only asks";
    EXPECT_EQ(model.askedAt, harness.clock->now());
    EXPECT_EQ(harness.announcer->said, std::vector<QString>{u"This goes to the Trash: "_s +
                                                            Wording::isolated(u"pip"_s) + u'.'});
    EXPECT_EQ(model.removing(), std::nullopt);

    harness.run(490ms);
    model.remove();
    EXPECT_TRUE(model.asks()) << "0.49 s: a double press does not confirm";
    EXPECT_EQ(model.removing(), std::nullopt);

    // Changing a tick withdraws the question; the next press asks again.
    model.choose({pip.id()}, false);
    EXPECT_FALSE(model.asks());
    model.choose({pip.id()}, true);
    harness.run(510ms);
    model.remove();
    EXPECT_TRUE(model.asks());
    EXPECT_EQ(model.askedAt, harness.clock->now()) << "stamped anew";
    EXPECT_EQ(harness.announcer->said.size(), 2u);

    // Exactly 0.5 s after the question, the press confirms. npm was never ticked, so it stays in
    // the row.
    harness.run(500ms);
    model.remove();
    EXPECT_FALSE(model.asks());
    EXPECT_EQ(model.removing(), (AppModel::Progress{0, 1})) << "0.5 s is enough";
    harness.settle();
    EXPECT_EQ(rowIds(model), std::vector<std::string>{"review-caches"});
    EXPECT_EQ(row(model, "review-caches")->items.size(), 1u);
}

TEST_F(Disk, AClockSetBackDoesNotHoldTheConfirmationForever) {
    const Candidate pip = item(Category::caches, "pip", 2 * GB, Safety::review);
    scanned(harness, {pip});
    model.choose({pip.id()}, true);
    model.remove();
    ASSERT_TRUE(model.asks());
    // The clock is set back an hour, so now is before askedAt. The press must still confirm
    // instead of waiting for the clock to catch up.
    harness.clock->setNow(harness.clock->now() - 3600);
    model.remove();
    EXPECT_TRUE(model.removing());
    harness.settle();
}

TEST_F(Disk, RemovalShowsProgressRefusesTicksAndScansThenWordsTheOutcome) {
    const Candidate shop = item(Category::buildFolders, "shop", 2 * GB);
    const Candidate cache =
        item(Category::docker, "cache", GB, Safety::safe, CleanupAction::DockerBuildCache{});
    scanned(harness, {shop, cache});
    model.choose({shop.id(), cache.id()}, true);

    Gate first, second;
    // Each cleanup waits at its item's gate, so the test can watch progress and the hint between
    // items. shop is cleaned first.
    harness.disk->cleanOne = [&](const Candidate& c) {
        (c.id() == shop.id() ? first : second).pass();
        return std::optional<std::string>();
    };
    const Candidate moved =
        item(Category::trash, "shop in the Trash", 2 * GB, Safety::safe, forGood);
    // What the Trash holds after the removal, read when it finishes.
    harness.disk->trashResult = [&] { return ScanResult(Category::trash, {moved}); };
    harness.disk->free = {500 * GB, 3 * GB};
    model.remove();
    testkit::waitUntil([&] { return first.reached() && model.hint(); });
    EXPECT_EQ(model.removing(), (AppModel::Progress{0, 2}));
    EXPECT_EQ(model.hint(), Wording::isolated(u"shop"_s)) << "the item being handled";
    first.open();
    testkit::waitUntil([&] {
        return second.reached() && model.removing() == AppModel::Progress{1, 2};
    });
    EXPECT_EQ(model.hint(), Wording::isolated(u"cache"_s));

    // Ticks and scan asks are refused while a removal runs. The refused scan is neither started
    // then nor run afterwards.
    model.choose({shop.id()}, false);
    EXPECT_EQ(model.selected().size(), 2u) << "ticks stay while removing";
    model.rescan();
    QCoreApplication::processEvents();  // the refused scan starts nothing
    EXPECT_EQ(harness.disk->scans, 1);

    second.open();
    harness.settle();
    EXPECT_EQ(model.removing(), std::nullopt);
    EXPECT_TRUE(model.selected().empty());
    EXPECT_EQ(rowIds(model), std::vector<std::string>{"safe-trash"})
        << "the Trash row lists what moved";
    EXPECT_EQ(model.disk().free, 3 * GB);
    // shop moved 2 GB to the Trash and the build cache deleted 1 GB. The Trash row is pointed to
    // because it now lists shop.
    EXPECT_EQ(model.hint(),
              u"1 GB deleted. 2 GB moved to the Trash. Tick the Trash row to free it for good."_s);
    EXPECT_EQ(harness.disk->scans, 1) << "the refused scan is not repeated";
}

TEST_F(Disk, FailedItemsStayUntickedAndTheHintNamesThem) {
    struct Case {
        std::set<std::string> failing;
        QString hint;
    };
    const Case cases[] = {
        {{"b"},
         u"3 GB moved to the Trash. Tick the Trash row to free it for good. "_s +
             Wording::isolated(u"b"_s) + u" was kept: "_s + Wording::isolated(u"b is open."_s)},
        {{"b", "c"},
         u"2 GB moved to the Trash. Tick the Trash row to free it for good. 2 items were kept. "_s +
             Wording::isolated(u"b is open."_s)},
    };
    for (const Case& c : cases) {
        // A fresh harness per case, so the earlier case's removal does not carry over.
        testkit::Harness h;
        AppModel& m = h.model();
        std::vector<Candidate> four;
        std::vector<std::string> ids;
        for (const char* name : {"a", "b", "c", "d"}) {
            four.push_back(item(Category::caches, name, GB));
            ids.push_back(four.back().id());
        }
        scanned(h, four);
        // Items whose titles are in the failing set report a reason and stay. The others succeed.
        h.disk->cleanOne = [&](const Candidate& candidate) -> std::optional<std::string> {
            if (c.failing.contains(candidate.title())) return candidate.title() + " is open.";
            return std::nullopt;
        };
        h.disk->trashResult = [] { return ScanResult(Category::trash, {}); };
        m.choose(ids, true);
        m.remove();
        h.settle();
        EXPECT_TRUE(m.selected().empty()) << "failed items are unticked too";
        ASSERT_EQ(m.rows().size(), 1u);
        std::set<std::string> kept;
        for (const auto& candidate : m.rows()[0].items) kept.insert(candidate.title());
        EXPECT_EQ(kept, c.failing);
        // With one failure, the item is named with its reason. With two, the hint gives a count
        // and one reason. Worked size: 4 GB ticked minus 1 or 2 GB kept gives 3 GB or 2 GB moved.
        EXPECT_EQ(m.hint(), c.hint);
    }
}

// A folder's name is outside text: a right-to-left override in it stays inside the name, and a
// line break in it shows as a mark, in titles, explanations and the outcome alike.
TEST_F(Disk, NamesThatSteerTheTextAreSetApart) {
    // U+202E would reverse the text after it. candidateTitle wraps the name in U+2068 and U+2069
    // so the reversal ends with the name.
    const QString override = u"rtl-\u202Egpj.exe"_s;
    const Candidate rtl(override.toStdString(), Category::worktrees, override.toStdString(),
                        "Holds files that aren't in git: nl\nrepo/.env.", GB, std::nullopt,
                        Safety::review, CleanupAction::RemoveWorktree{"/r", "/r/w"}, std::nullopt,
                        std::nullopt);
    const Candidate broken = item(Category::apps, "nl\nrepo", GB, Safety::review);
    scanned(harness, {rtl, broken});

    ASSERT_TRUE(row(model, "review-worktrees") && row(model, "review-apps"));
    const QString detail = row(model, "review-worktrees")->detail();
    const QString appTitle = row(model, "review-apps")->title;
    EXPECT_EQ(candidateTitle(rtl), u"\u2068rtl-\u202Egpj.exe\u2069"_s);
    EXPECT_EQ(detail,
              candidateTitle(rtl) + u". "_s +
                  Wording::isolated(u"Holds files that aren't in git: nl\uFFFDrepo/.env."_s));
    // The line break in the app's name shows as U+FFFD.
    EXPECT_EQ(appTitle, u"\u2068nl\uFFFDrepo\u2069"_s);

    harness.disk->cleanOne = [](const Candidate& candidate) -> std::optional<std::string> {
        return candidate.title() + " is\nin use right now.";
    };
    model.choose({rtl.id()}, true);
    model.remove();
    // Backdates the question by one second, so the second press confirms without running the
    // clock.
    model.askedAt = model.currentDate() - 1;
    model.remove();
    harness.settle();
    EXPECT_EQ(model.hint(), candidateTitle(rtl) + u" was kept: "_s +
                                Wording::isolated(override + u" is\uFFFDin use right now."_s));
    for (const QString& shown : {detail, appTitle, *model.hint()})
        EXPECT_FALSE(shown.contains(u'\n')) << shown.toStdString();
}

TEST_F(Disk, NotesFollowAndAFailedRunKeepsEverything) {
    const Candidate images = item(Category::docker, "images", GB, Safety::safe, atOnce);
    scanned(harness, {images});
    // A cleanup that throws ends the removal, keeps every item, and words the hint as stopped.
    harness.disk->cleanOne = [](const Candidate&) -> std::optional<std::string> {
        throw std::runtime_error("lost");
    };
    model.choose({images.id()}, true);
    model.remove();
    harness.settle();
    EXPECT_EQ(model.removing(), std::nullopt) << "a failed run ends the removal all the same";
    EXPECT_EQ(rowIds(model), std::vector<std::string>{"safe-docker"});
    EXPECT_EQ(model.hint(), Wording::isolated(u"images"_s) + u" was kept: "_s +
                                Wording::isolated(u"The cleanup stopped before it got to this."_s));

    // finish is called directly with a report: the deleted size comes first, then the report's
    // notes in order.
    corvale::CleanupReport report;
    report.outcomes.push_back({images, std::nullopt});
    report.notes = {"Colima gave the space back.", "Restart Docker."};
    model.finish(report, ScanResult(Category::trash, {}));
    EXPECT_EQ(model.hint(), u"1 GB deleted. Colima gave the space back. Restart Docker."_s);
}

// The hint says what happened when a candidate went otherwise than all or nothing, and points to the
// Trash row only for what the row holds.
TEST_F(Disk, TheHintSaysWhatHappened) {
    // CleanupOutcome fields, in the order used below: the candidate, a reason for failure, bytes
    // left, a note, and bytes actually freed. The Trash result passed to finish is empty, so moved
    // items are not pointed at the Trash row.
    const std::int64_t MB = 1'000'000;
    const Candidate moved = item(Category::buildFolders, "target", 60 * MB);
    const Candidate inTrash = item(Category::trash, "target", 60 * MB, Safety::safe, forGood);
    const std::string unlisted = corvale::ledgerNotUpdated;
    const std::string stopped = "docker/out couldn't be deleted (Permission denied).";
    // Worked case: "two partly deleted" frees 60 - 20 = 40 MB and 30 - 30 = 0 MB, so 40 MB is
    // deleted and 20 + 30 = 50 MB is left. In the Docker case the measured 120 MB replaces the
    // listed 380 MB, and the prune that freed 0 adds only its note.
    const struct {
        std::string what;
        std::vector<corvale::CleanupOutcome> outcomes;
        QString hint;
    } cases[] = {
        {"deleted though the ledger can't be written",
         {{inTrash, std::nullopt, std::nullopt, unlisted}},
         u"60 MB deleted. "_s + QString::fromStdString(unlisted)},
        {"emptied on a disk that compresses, counted as measured",
         {{inTrash, std::nullopt, std::nullopt, std::nullopt, 12 * MB}},
         u"12 MB deleted."_s},
        {"Docker's own count, and a prune that didn't say",
         {{item(Category::docker, "images", 380 * MB, Safety::review, atOnce), std::nullopt,
           std::nullopt, std::nullopt, 120 * MB},
          {item(Category::docker, "cache", 90 * MB, Safety::safe,
                CleanupAction::DockerBuildCache{}),
           std::nullopt, std::nullopt, "Docker didn't say how much space that freed.", 0}},
         u"120 MB deleted. Docker didn't say how much space that freed."_s},
        {"moved though the ledger can't be written",
         {{moved, std::nullopt, std::nullopt, unlisted}},
         u"60 MB moved to the Trash. "_s + QString::fromStdString(unlisted)},
        {"partly deleted",
         {{inTrash, stopped, 16'000}},
         u"60 MB deleted. "_s + Wording::isolated(u"target"_s) +
             u" was partly deleted; 16 KB is left: "_s +
             Wording::isolated(QString::fromStdString(stopped))},
        {"two partly deleted and one kept",
         {{inTrash, stopped, 20 * MB},
          {item(Category::trash, "b", 30 * MB, Safety::safe, forGood), stopped, 30 * MB},
          {moved, "target is in use right now."}},
         u"40 MB deleted. 2 items were partly deleted; 50 MB is left. "_s +
             Wording::isolated(QString::fromStdString(stopped)) + u" "_s +
             Wording::isolated(u"target"_s) + u" was kept: "_s +
             Wording::isolated(u"target is in use right now."_s)},
    };
    for (const auto& c : cases) {
        corvale::CleanupReport report;
        report.outcomes = c.outcomes;
        model.finish(report, ScanResult(Category::trash, {}));
        EXPECT_EQ(model.hint(), c.hint) << c.what;
    }
}

TEST_F(Disk, WhatARemovalDuringAScanCleanedNeverComesBackFromThatScan) {
    const Candidate shop = item(Category::buildFolders, "shop", 2 * GB);
    const Candidate pip = item(Category::caches, "pip", GB);
    scanned(harness, {shop, pip});
    const Candidate inTrash =
        item(Category::trash, "shop in the Trash", 2 * GB, Safety::safe, forGood);
    // After the removal the Trash is read afresh and holds the moved shop.
    harness.disk->trashResult = [&] { return ScanResult(Category::trash, {inTrash}); };

    // The scan measured before the removal: it still lists both, and an empty Trash.
    auto gates = holdScan(
        harness, {ScanResult(Category::caches, {pip}), ScanResult(Category::buildFolders, {shop}),
                  ScanResult(Category::trash, {})});
    model.rescan();
    testkit::waitUntil([&] { return gates[0]->reached(); });
    model.choose({shop.id(), pip.id()}, true);
    model.remove();
    testkit::waitUntil([&] { return !model.removing(); });
    EXPECT_EQ(rowIds(model), std::vector<std::string>{"safe-trash"});

    openAll(gates);
    harness.settle();
    // When the held scan ends, its results for the cleaned items and its empty Trash are not used,
    // and the freshly read Trash row stays.
    EXPECT_EQ(rowIds(model), std::vector<std::string>{"safe-trash"})
        << "neither cleaned item is listed again, and the Trash is read afresh";

    // The next scan is its own: what it finds, it lists.
    scanned(harness, {pip});
    // A later scan's own finds are listed again. The Trash row stays because that scan reports no
    // Trash result.
    EXPECT_EQ(rowIds(model), (std::vector<std::string>{"safe-trash", "safe-caches"}));
}
