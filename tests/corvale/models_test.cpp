/*
 * Exercises the scan records: how a Candidate derives its id and keeps its safety and action
 * consistent, how a ScanResult drops repeated ids, and the round trips between enums and their raw
 * values. It also covers what each cleanup action reports, how ScanSettings defaults and reads
 * back from JSON, how byte counts are formatted, how whole days are counted, and which paths an
 * InUse snapshot counts as touched. The `make` helper fixes every Candidate field except id,
 * category, safety and action, so each check turns on those four alone.
 */
#include "corvale/models.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "corvale/in_use.h"
#include "corvale/scan_context.h"
#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {
// Title "t", reason "r", size 1 and the three empty optionals are the same for every candidate, so
// equality and hashing below can only differ by the arguments passed here.
Candidate make(std::string id, Safety safety, std::optional<CleanupAction> action, Category c = Category::buildFolders) {
    return Candidate(std::move(id), c, "t", "r", 1, std::nullopt, safety, std::move(action), std::nullopt, std::nullopt);
}
}  // namespace

TEST(ScanRecords, CandidateIsBlockedExactlyWhenItHasNoAction) {
    const CleanupAction trash = CleanupAction::Trash{{"/x"}};
    // Asking for safe with no action still yields blocked, so a candidate with nothing to run can
    // never be offered.
    EXPECT_EQ(make("a", Safety::safe, std::nullopt).safety(), Safety::blocked);
    const auto given = make("a", Safety::blocked, trash);
    EXPECT_EQ(given.safety(), Safety::blocked);
    // The reverse also holds: a blocked candidate loses the action it was given, so blocked and
    // having no action always go together.
    EXPECT_FALSE(given.action());
    const auto review = make("a", Safety::review, trash);
    EXPECT_EQ(review.safety(), Safety::review);
    EXPECT_EQ(review.action(), trash);
    // The id is the category's raw name, a colon, then the given id; a colon inside the given id
    // is kept as is.
    EXPECT_EQ(make("x", Safety::safe, trash).id(), "buildFolders:x");
    EXPECT_EQ(make("a:b", Safety::safe, trash, Category::docker).id(), "docker:a:b");
}

TEST(ScanRecords, ResultKeepsTheFirstOfEachId) {
    const CleanupAction trash = CleanupAction::Trash{{"/x"}};
    // Two candidates share the id "a": the first one (safe) survives, the later review one is
    // dropped, and survivors keep their order of first appearance.
    const ScanResult r(Category::buildFolders,
                       {make("a", Safety::safe, trash), make("b", Safety::safe, trash), make("a", Safety::review, trash)});
    ASSERT_EQ(r.candidates.size(), 2u);
    EXPECT_EQ(r.candidates[0].safety(), Safety::safe);
    EXPECT_EQ(r.candidates[1].id(), "buildFolders:b");
    EXPECT_TRUE(ScanResult(Category::docker, {}).candidates.empty());
}

TEST(ScanRecords, RawValues) {
    // Only in-range raw numbers map to a Safety, and the enum orders safe before review.
    EXPECT_EQ(safetyFromRaw(3), std::nullopt);
    EXPECT_EQ(safetyFromRaw(-1), std::nullopt);
    EXPECT_EQ(safetyFromRaw(1), Safety::review);
    EXPECT_LT(Safety::safe, Safety::review);
    // Matching is case-sensitive, so a capitalised name is refused; the loop checks that rawValue
    // and categoryFromRaw undo each other for every listed category.
    EXPECT_EQ(categoryFromRaw("Docker"), std::nullopt);
    EXPECT_EQ(categoryFromRaw("buildFolders"), Category::buildFolders);
    for (Category c : allCategories) EXPECT_EQ(categoryFromRaw(rawValue(c)), c);
}

TEST(ScanRecords, Actions) {
    const CleanupAction colima = CleanupAction::ReturnColimaSpace{};
    EXPECT_EQ(colima.afterwards(), std::nullopt);
    // This action has no follow-up text and removes nothing, unlike the removal actions checked
    // next.
    EXPECT_FALSE(colima.removesSomething());
    EXPECT_EQ(CleanupAction(CleanupAction::RemoveOllamaModel{"m"}).afterwards(), "gone at once");
    EXPECT_EQ(CleanupAction(CleanupAction::RemoveWorktree{"/r", "/w", "feat"}).afterwards(),
              "gone, branch stays");
    // Without a branch name the worktree removal reads like any immediate removal rather than
    // mentioning a branch.
    EXPECT_EQ(CleanupAction(CleanupAction::RemoveWorktree{"/r", "/w"}).afterwards(),
              "gone at once");  // no branch
    EXPECT_EQ(CleanupAction(CleanupAction::EmptyTrash{}).afterwards(), "gone for good");
    EXPECT_TRUE(CleanupAction(CleanupAction::Delete{}).goesToTrash());
    EXPECT_FALSE(CleanupAction(CleanupAction::EmptyTrash{}).goesToTrash());
    // Two deletes that differ only in their second path compare unequal, so equality looks at
    // every field.
    EXPECT_NE(CleanupAction(CleanupAction::Delete{{"/a"}, fs::path("/o1")}),
              CleanupAction(CleanupAction::Delete{{"/a"}, fs::path("/o2")}));
    // Same argument, different kind of action: the variant alternative itself takes part in
    // equality.
    EXPECT_NE(CleanupAction(CleanupAction::EraseSimulator{"x"}), CleanupAction(CleanupAction::DeleteSimulator{"x"}));
}

TEST(ScanRecords, SettingsDefaultsAndJson) {
    const ScanSettings s("/home/ann");
    EXPECT_EQ(s.roots, std::vector<std::string>{"/home/ann/Projects"});
    // A trailing slash on the home folder does not produce a doubled separator in the default
    // root.
    EXPECT_EQ(ScanSettings("/home/ann/").roots, std::vector<std::string>{"/home/ann/Projects"});
    EXPECT_EQ((std::array{s.buildIdleDays, s.worktreeIdleDays, s.unusedAppDays, s.warnBelowGB, s.warnDaysAhead}),
              (std::array{14, 3, 90, 50, 14}));
    nlohmann::json json = s;
    EXPECT_EQ(json.get<ScanSettings>(), s);
    // Unknown keys are ignored on reading.
    json["extra"] = 1;
    EXPECT_EQ(json.get<ScanSettings>(), s);
    // Removing any one known key makes decoding throw, so every setting must be present in the
    // JSON.
    json.erase("warnDaysAhead");
    EXPECT_ANY_THROW(json.get<ScanSettings>());
}

TEST(ScanRecords, FormatBytes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000 and values round to about three significant digits: 999,999 becomes "1
    // MB" rather than "1000 KB", 1,234,567,890 becomes "1.23 GB", trailing zeros are dropped ("2
    // MB"), zero has its own wording and a single byte is singular.
    const Case cases[] = {{0, "Zero KB"},          {1, "1 byte"},          {999, "999 bytes"},
                          {1000, "1 KB"},          {1499, "1 KB"},         {999'499, "999 KB"},
                          {999'999, "1 MB"},       {1'500'000, "1.5 MB"},  {2'000'000, "2 MB"},
                          {1'234'567'890, "1.23 GB"}, {100'000'000'000, "100 GB"}, {2'500'000'000'000, "2.5 TB"}};
    // Streaming the byte count names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

TEST(ScanContext, WholeDaysTruncateTowardZero) {
    const Date now = 1'000'000'000;
    EXPECT_EQ(wholeDays(now - 7 * 86400, now), 7);
    // One second short of seven full 86400-second days counts as six.
    EXPECT_EQ(wholeDays(now - 7 * 86400 + 1, now), 6);
    // A date an hour in the future gives 0 and a full day ahead gives -1: the count truncates
    // toward zero instead of flooring.
    EXPECT_EQ(wholeDays(now + 3600, now), 0);
    EXPECT_EQ(wholeDays(now + 86400, now), -1);
    // A NaN date yields a negative count, which callers can treat as no age at all.
    EXPECT_LT(wholeDays(NAN, now), 0);
}

TEST(InUseSnapshot, AncestorsAndTouches) {
    testkit::TempDir dir;
    const auto file = dir.file("p/a.txt");
    dir.folder("q");
    dir.link("link", dir / "p");
    // The set holds every given absolute path plus its ancestors, but never "/", and the relative
    // entry adds no parent of its own.
    const InUse inUse({file.string(), "relative/x"}, true);
    EXPECT_TRUE(inUse.folders.contains(file.string()));
    EXPECT_TRUE(inUse.folders.contains((dir / "p").string()));
    EXPECT_FALSE(inUse.folders.contains("/"));
    EXPECT_FALSE(inUse.folders.contains("relative"));
    EXPECT_TRUE(inUse.touches(dir / "p"));
    // touches follows links: the link resolves to p, which is an ancestor of an open file.
    EXPECT_TRUE(inUse.touches(dir / "link"));
    EXPECT_FALSE(inUse.touches(dir / "q"));
    EXPECT_TRUE(InUse({}, true).folders.empty());
    EXPECT_FALSE(InUse({}, true).touches(dir / "p"));
    // With false as the second argument an empty snapshot touches everything, even a path that
    // does not exist.
    EXPECT_TRUE(InUse({}, false).touches("/does/not/exist"));
}

TEST(ScanRecords, HashesFollowEquality) {
    const CleanupAction a = CleanupAction::Delete{{"/a"}, fs::path("/o")};
    const CleanupAction same = CleanupAction::Delete{{"/a"}, fs::path("/o")};
    EXPECT_EQ(std::hash<CleanupAction>{}(a), std::hash<CleanupAction>{}(same));
    const std::unordered_set<CleanupAction> actions{a, same, CleanupAction::Trash{{"/a"}},
                                                    CleanupAction::DockerImages{}, CleanupAction::DockerBuildCache{}};
    // Five inserts give four entries: the two equal deletes collapse, while a trash of the same
    // path stays distinct.
    EXPECT_EQ(actions.size(), 4u);
    const std::unordered_set<Candidate> candidates{make("x", Safety::safe, a), make("x", Safety::safe, same),
                                                   make("x", Safety::review, a)};
    // The two candidates with equal actions collapse; the review one remains, so safety is part of
    // candidate equality and hashing.
    EXPECT_EQ(candidates.size(), 2u);
}
