// Every folder these scanners propose to remove must pass the path rules the cleaner applies
// again before it touches anything.
#include <gtest/gtest.h>

#include <set>

#include "corvale/app_scanner.h"
#include "corvale/folder_scanner.h"
#include "corvale/model_scanner.h"
#include "corvale/path_guard.h"
#include "kit/temp_dir.h"
#include "leftover_home.h"

using namespace corvale;
using namespace leftovertest;
using testkit::FakeHome;
namespace fs = std::filesystem;

namespace {

// A home in which every scanner finds something of each kind.
void furnish(const FakeHome& home) {
    // Each folder is a place some scanner looks. Creating it empty is enough, because the Sizes
    // override in each test reports its own figure for any existing path.
    for (const char* folder :
         {"Library/Developer/Xcode/DerivedData/App-abc",
          "Library/Developer/Xcode/iOS DeviceSupport/17.0",
          "Library/Developer/Xcode/watchOS DeviceSupport/10.0",
          "Library/Developer/Xcode/Archives/2025-01-01/App.xcarchive", ".android/avd/Pixel.avd",
          "Library/Caches/com.example", "Library/Caches/Codex",
          "Library/Caches/com.anthropic.claudefordesktop.ShipIt", ".cache/pip", ".npm/_cacache",
          ".gradle/caches", ".claude/cache/blobs", ".codex/cache/x",
          ".codex/packages/app-server-daemon/releases/0.1.0-x",
          ".codex/packages/app-server-daemon/releases/0.2.0-x",
          "Library/Application Support/Claude", ".lmstudio/models/pub/model",
          ".cache/huggingface/hub/models--o--m"}) {
        home.folder(folder);
    }
    home.file(".android/avd/Pixel.ini");
    home.file(".claude/cache/notes.json", "{}");
    // current points at the newer release, leaving only the older one to offer; the count below
    // expects one release.
    home.link(".codex/packages/app-server-daemon/current", "releases/0.2.0-x");
    // The manifest names one layer digest and the matching blob is created beside it, so the model
    // scanner finds a blob that a manifest uses.
    home.file(".ollama/models/manifests/registry.ollama.ai/library/m/t",
              R"({"layers":[{"digest":"sha256:0a"}]})");
    home.file(".ollama/models/blobs/sha256-0a", "weights");
    for (const char* program : {"Applications/Old.AppImage", ".local/opt/tool/tool"}) {
        // Both programs get owner read, write and execute only.
        fs::permissions(home.file(program, "#!/bin/sh\n"), fs::perms::owner_all);
    }
    std::error_code error;
    // Every entry is aged 100 days so age rules see old items. A walk error ends the loop without
    // failing the test.
    for (fs::recursive_directory_iterator it(home.path(), error), end; !error && it != end;
         it.increment(error)) {
        setAge(it->path(), 100 * day);
    }
}

// Runs each scanner once on the same context and flattens all candidates into one list. The model
// scanners' results are wrapped with the models category.
std::vector<Candidate> scanAll(const ScanContext& context, const AppPlatform& platform) {
    std::vector<Candidate> all;
    for (const auto& result : {FolderScanner::xcode(context), FolderScanner::android(context),
                               FolderScanner::caches(context), FolderScanner::agents(context),
                               ScanResult(Category::models, ModelScanner::ollama(context)),
                               ScanResult(Category::models, ModelScanner::folders(context)),
                               AppScanner::scan(context, platform)}) {
        all.insert(all.end(), result.candidates.begin(), result.candidates.end());
    }
    return all;
}

}  // namespace

TEST(LeftoverGuard, EveryProposedPathPassesThePathRules) {
    FakeHome home;
    Sizes sizes;
    sizes.all(500'000'000);
    furnish(home);
    FakeAppPlatform platform;
    platform.apps = {home / "Applications", home / ".local/opt"};
    platform.opened[home / "Applications/Old.AppImage"] = {true, now - 200 * day};
    // Both programs were last opened 200 days before now.
    platform.opened[home / ".local/opt/tool/tool"] = {true, now - 200 * day};

    // The guard uses the same home and an /Applications root. Each Delete path must pass
    // checkDelete and each Trash path checkTrash, and the counts confirm the furnished items were
    // all proposed.
    const PathGuard guard(home.path(), "/Applications");
    std::set<Category> categories;
    std::size_t deletes = 0, trashes = 0;
    for (const auto& candidate : scanAll(context(home.path()), platform)) {
        categories.insert(candidate.category());
        // Candidates without an action are information rows and carry no paths to check.
        if (!candidate.action()) continue;
        if (const auto* action = candidate.action()->get<CleanupAction::Delete>()) {
            for (const auto& path : action->paths) {
                EXPECT_NO_THROW(guard.checkDelete(path)) << path;
                ++deletes;
            }
        } else if (const auto* action = candidate.action()->get<CleanupAction::Trash>()) {
            for (const auto& path : action->paths) {
                EXPECT_NO_THROW(guard.checkTrash(path)) << path;
                ++trashes;
            }
        }
    }
    // All six categories must appear, so no scanner came back empty.
    EXPECT_EQ(categories, (std::set<Category>{Category::xcode, Category::android, Category::caches,
                                              Category::agents, Category::models, Category::apps}));
    // DerivedData, two device supports, two caches, npm, Gradle, two Claude Code cache entries, one
    // Codex cache entry, two app caches, one release; an archive, an emulator and its ini, two
    // model folders, an AppImage and an application folder.
    EXPECT_EQ(deletes, 13u);
    EXPECT_EQ(trashes, 7u);
}

// With an untrusted snapshot, passed as false to context, no candidate may carry an action and
// every one is blocked. The titles show exactly three information rows remain.
TEST(LeftoverGuard, UntrustedSnapshotOffersOnlyInformationRows) {
    FakeHome home;
    Sizes sizes;
    sizes.all(500'000'000);
    furnish(home);
    FakeAppPlatform platform;
    platform.apps = {home / "Applications", home / ".local/opt"};
    platform.opened[home / "Applications/Old.AppImage"] = {true, now - 200 * day};
    platform.opened[home / ".local/opt/tool/tool"] = {true, now - 200 * day};

    std::set<std::string> titles;
    for (const auto& candidate : scanAll(context(home.path(), false), platform)) {
        EXPECT_FALSE(candidate.action()) << candidate.id();
        EXPECT_EQ(candidate.safety(), Safety::blocked) << candidate.id();
        titles.insert(candidate.title());
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Claude Code", "Codex", "Claude app"}));
}
