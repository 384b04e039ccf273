/*
 * Tests FolderScanner::agents against a fake home whose folder sizes are set through Sizes, either
 * per path or for all paths. It checks the candidate rows for coding-agent folders: caches whose
 * contents are offered for deletion, application caches offered whole, information rows with no
 * action, and older Codex releases beside the one the "current" link points into. Each row is
 * offered only above a size threshold, and an empty folder is never offered. The last test runs
 * the scan through detail::cleanable, which blocks a release that a command link still points
 * into.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "corvale/folder_scanner.h"
#include "disk/cleanable.h"
#include "kit/temp_dir.h"
#include "leftover_home.h"

using namespace corvale;
using namespace leftovertest;
using testkit::FakeHome;
namespace fs = std::filesystem;

namespace {

// Keeps the scan's own order, unsorted, so tests can also check the order of the rows.
std::vector<std::string> titles(const ScanResult& result) {
    std::vector<std::string> found;
    for (const auto& candidate : result.candidates) found.push_back(candidate.title());
    return found;
}

// Relative to the fake home; "current" sits in its parent folder, beside the releases.
const fs::path releases = ".codex/packages/app-server-daemon/releases";

}  // namespace

TEST(AgentLeftovers, AgentCacheEmptiesItsContents) {
    FakeHome home;
    Sizes sizes;
    const fs::path cache = home.folder(".claude/cache");
    // The size is set while the folder is still empty, so the empty result comes from the missing
    // contents, not from the threshold.
    sizes.set(cache, 1'000'000);
    auto result = FolderScanner::agents(context(home.path()));
    EXPECT_TRUE(result.candidates.empty()) << "an empty cache has nothing to offer";

    const fs::path a = home.file(".claude/cache/a.bin", "x");
    // A dot-named subfolder must also land in the delete list, which names the cache's entries and
    // never the cache folder itself.
    const fs::path hidden = home.folder(".claude/cache/.sub");
    result = FolderScanner::agents(context(home.path()));
    ASSERT_EQ(result.candidates.size(), 1u);
    const Candidate& row = result.candidates[0];
    // The id joins the scanner's "agents:" prefix to the folder's full path.
    EXPECT_EQ(row.id(), "agents:" + cache.string());
    EXPECT_EQ(row.title(), "Claude Code cache");
    EXPECT_EQ(row.maker(), "Claude Code");
    EXPECT_EQ(row.reason(),
              "Downloaded again when Claude Code needs it. Conversations and settings stay.");
    EXPECT_EQ(row.safety(), Safety::safe);
    const auto* action = row.action()->get<CleanupAction::Delete>();
    ASSERT_TRUE(action);
    EXPECT_EQ(std::set<fs::path>(action->paths.begin(), action->paths.end()),
              (std::set<fs::path>{a, hidden}));
    EXPECT_FALSE(action->owner);
}

// Example from the table: .claude with only 1,000 reclaimable bytes is still listed once allocated
// reaches 100,000,001, because an information row is judged by allocated bytes alone.
TEST(AgentLeftovers, OfferThresholds) {
    struct Case {
        const char* folder;
        std::int64_t reclaimable;
        std::int64_t allocated;
        bool offered;
    };
    // Offered kinds need more than 999,999 reclaimable bytes; information rows more than
    // 100,000,000 allocated ones.
    const Case cases[] = {
        {".codex/cache", 999'999, 999'999, false},
        {".codex/cache", 1'000'000, 1'000'000, true},
        {"Library/Caches/Codex", 999'999, 999'999, false},
        {"Library/Caches/Codex", 1'000'000, 1'000'000, true},
        {".claude", 100'000'000, 100'000'000, false},
        {".claude", 1'000, 100'000'001, true},
    };
    for (const auto& c : cases) {
        FakeHome home;
        Sizes sizes;
        // One entry per folder, so the empty-folder rule cannot hide a case that the size should
        // decide.
        home.file(fs::path(c.folder) / "entry", "x");
        sizes.set(home / c.folder, c.reclaimable, c.allocated);
        const auto result = FolderScanner::agents(context(home.path()));
        EXPECT_EQ(result.candidates.size(), c.offered ? 1u : 0u) << c.folder << " " << c.allocated;
        if (c.offered) {
            // The row reports the reclaimable figure, not the allocated one, even when the two
            // differ.
            EXPECT_EQ(result.candidates[0].bytes(), c.reclaimable) << c.folder;
        }
    }
}

// With every size at 300,000,000, all four folders pass their thresholds; the expected order lists
// the two caches before the two information rows.
TEST(AgentLeftovers, AppCachesAndInformationRows) {
    FakeHome home;
    Sizes sizes;
    sizes.all(300'000'000);
    home.folder("Library/Caches/Codex");
    home.folder("Library/Caches/com.anthropic.claudefordesktop.ShipIt");
    home.folder(".codex/sessions");
    home.folder("Library/Application Support/Claude");
    const auto result = FolderScanner::agents(context(home.path()));
    EXPECT_EQ(titles(result),
              (std::vector<std::string>{"Codex app cache", "Claude app update download", "Codex",
                                        "Claude app"}));
    const Candidate& codex = result.candidates[0];
    EXPECT_EQ(codex.maker(), "Codex");
    EXPECT_EQ(codex.reason(), "Downloaded again when Codex needs it.");
    EXPECT_EQ(codex.action(),
              CleanupAction(CleanupAction::Delete{{home / "Library/Caches/Codex"}, std::nullopt}));
    EXPECT_EQ(result.candidates[1].maker(), "Claude");

    const Candidate& info = result.candidates[2];
    EXPECT_EQ(info.id(), "agents:" + (home / ".codex").string());
    EXPECT_EQ(info.reason(), "Conversations and settings. Your token usage is read from here.");
    // An information row is blocked and carries no action, date or maker; its location is the
    // agent's top folder.
    EXPECT_EQ(info.safety(), Safety::blocked);
    EXPECT_FALSE(info.action());
    EXPECT_FALSE(info.lastUsed());
    EXPECT_FALSE(info.maker());
    EXPECT_EQ(info.location(), home / ".codex");
}

// A link to the release folder and a link to a file inside it both make 0.46.0-x the running
// release, so only 0.45.0 is offered. With no link, or with a link to a release that does not
// exist, nothing is offered.
TEST(AgentLeftovers, OlderCodexReleases) {
    struct Case {
        const char* name;
        const char* current;  // link target relative to the releases' parent; none: no link
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"link to the release", "releases/0.46.0-x", {"Codex 0.45.0"}},
        {"link into the release", "releases/0.46.0-x/bin/codex", {"Codex 0.45.0"}},
        {"no current", nullptr, {}},
        {"dangling current", "releases/0.99.0", {}},
    };
    for (const auto& c : cases) {
        FakeHome home;
        Sizes sizes;
        sizes.all(5'000'000);
        home.file(releases / "0.45.0-x/bin/codex", "old");
        home.file(releases / "0.46.0-x/bin/codex", "new");
        if (c.current) home.link(releases.parent_path() / "current", c.current);
        const auto result = FolderScanner::agents(context(home.path()));
        std::vector<std::string> offered;
        // Information rows carry no action and are left out, so only offered releases are
        // compared.
        for (const auto& candidate : result.candidates) {
            if (candidate.action()) offered.push_back(candidate.title());
        }
        EXPECT_EQ(offered, c.offered) << c.name;
    }

    // Titles come from the folder names: "0.46.0-x86_64-apple-darwin" gives "Codex 0.46.0",
    // "-0.1-" gives "Codex 0.1", "plain" stays whole, and "---" leaves an empty version. The
    // current release, 9.9.9, is not listed.
    FakeHome home;
    Sizes sizes;
    sizes.all(5'000'000);
    for (const char* name : {"0.46.0-x86_64-apple-darwin", "plain", "---", "-0.1-"})
        home.folder(releases / name);
    home.folder(releases / "9.9.9");
    home.link(releases.parent_path() / "current", "releases/9.9.9");
    auto found = titles(FolderScanner::agents(context(home.path())));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{"Codex ", "Codex 0.1", "Codex 0.46.0", "Codex plain"}));
    // Every older release gets the same reason, maker and safety, so the first row stands for all
    // of them.
    const auto release = FolderScanner::agents(context(home.path())).candidates[0];
    EXPECT_EQ(release.reason(), "An older Codex version. Codex runs a newer one.");
    EXPECT_EQ(release.maker(), "Codex");
    EXPECT_EQ(release.safety(), Safety::safe);
}

// A command the user runs from an older release keeps it, as a command keeps an application: the
// row stays, with the cleaner's refusal as its reason.
TEST(AgentLeftovers, AReleaseACommandRunsStays) {
    FakeHome home;
    Sizes sizes;
    sizes.all(5'000'000);
    home.file(releases / "0.45.0-x/codex", "old");
    home.file(releases / "0.46.0-x/codex", "new");
    home.link(releases.parent_path() / "current", "releases/0.46.0-x");
    // A command in .local/bin links, by absolute path, to the older release's program.
    home.link(".local/bin/codex-stable", home / releases / "0.45.0-x/codex");
    const auto result = detail::cleanable(FolderScanner::agents(context(home.path())), home.path());
    // The current release is not listed, so the single row is the older release, turned from an
    // offer into a blocked row.
    ASSERT_EQ(result.candidates.size(), 1u);
    const Candidate& kept = result.candidates[0];
    EXPECT_EQ(kept.title(), "Codex 0.45.0");
    EXPECT_EQ(kept.safety(), Safety::blocked);
    EXPECT_FALSE(kept.action());
    EXPECT_EQ(kept.reason(), "Still provides terminal commands: codex-stable.");
}
