// The real scan engine and cleaner behind the model, on a fake home folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "corvale/date.h"
#include "kit/fakes.h"
#include "kit/git_repo.h"
#include "model/app_model.h"
#include "model/core_services.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Makes `home` the user's home folder (and its data home) for the test's lifetime.
class HomeFor {
public:
    // Saves each variable's current value, using "" when it is unset, then points HOME and
    // XDG_DATA_HOME at the fake home. The destructor sets the saved values back.
    explicit HomeFor(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? value : "");
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    }
    ~HomeFor() {
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Gives the first row of that category, or nullptr when there is none.
const AppModel::DiskRow* rowOf(const AppModel& model, corvale::Category category) {
    for (const auto& row : model.rows()) {
        if (row.category == category) return &row;
    }
    return nullptr;
}

// Ids of a row's items, in the form AppModel::choose expects.
std::vector<std::string> ids(const AppModel::DiskRow& row) {
    std::vector<std::string> all;
    for (const auto& item : row.items) all.push_back(item.id());
    return all;
}

// Presses remove, and once more after the confirmation delay when it asked first; waits for the
// end.
void removeTicked(AppModel& model, testkit::FakeClock& clock) {
    model.remove();
    if (model.asks()) {
        // One second is past the delay after which a second press confirms.
        clock.advance(1s);
        model.remove();
    }
    ASSERT_TRUE(model.removing());
    // Waits up to 120 s for the real cleaner to finish.
    testkit::waitUntil([&] { return !model.removing(); }, 120s);
}

}  // namespace

TEST(DiskEndToEnd, ScanMoveToTheTrashAndEmptyItThroughTheModel) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    const fs::path home = harness.folder.folder("home");
    const HomeFor sandboxed(home);

    // A checkout untouched for 60 days whose ignored node_modules holds 60 MB.
    testkit::GitRepo repo(home / "Projects/shop");
    // With node_modules listed in .gitignore, the folder counts as an ignored build folder inside
    // the checkout.
    repo.commit("first", {{".gitignore", "node_modules/\n"}, {"package.json", "{}"}});
    ASSERT_TRUE(testkit::allocate(repo.path() / "node_modules/big.bin", 60'000'000));
    harness.folder.file("home/Projects/shop/node_modules/left-pad/index.js", "module.exports = 1;");
    // Backdates the repository's HEAD, its log and node_modules by 60 days, so the checkout looks
    // untouched long enough to qualify.
    const double old = corvale::currentDate() - 60 * 86400;
    for (const char* path : {".git/HEAD", ".git/logs/HEAD", "node_modules"})
        ASSERT_TRUE(testkit::setTimes(repo.path() / path, old)) << path;

    Services services = harness.services();
    // Swaps in the real disk service, rooted at the fake home, with its data folder under
    // .local/share.
    services.disk = std::make_shared<CoreDisk>(home, home / ".local/share/Brindlecap");
    AppModel model(std::move(services));

    model.refreshDisk();
    testkit::waitUntil([&] { return model.lastScan() && !model.isScanning(); }, 120s);
    const auto* builds = rowOf(model, corvale::Category::buildFolders);
    ASSERT_TRUE(builds);
    ASSERT_EQ(builds->items.size(), 1u);
    EXPECT_EQ(builds->items[0].title(), "shop");
    EXPECT_EQ(builds->safety, corvale::Safety::safe);
    EXPECT_EQ(builds->afterwards(), u"to the Trash"_s);
    // Before any removal there is no Trash row.
    EXPECT_EQ(rowOf(model, corvale::Category::trash), nullptr);

    model.choose(ids(*builds), true);
    removeTicked(model, *harness.clock);
    EXPECT_FALSE(fs::exists(repo.path() / "node_modules"));
    EXPECT_TRUE(fs::exists(repo.path() / "package.json"));
    EXPECT_EQ(model.hint(), u"60 MB moved to the Trash. Tick the Trash row to free it for good."_s);
    EXPECT_EQ(rowOf(model, corvale::Category::buildFolders), nullptr);
    const auto* trash = rowOf(model, corvale::Category::trash);
    ASSERT_TRUE(trash) << "what moved shows in the Trash row";
    ASSERT_EQ(trash->items.size(), 1u);
    EXPECT_EQ(trash->afterwards(), u"gone for good"_s);
    // Finishing a removal clears every tick.
    EXPECT_TRUE(model.selected().empty());

    model.choose(ids(*trash), true);
    removeTicked(model, *harness.clock);
    EXPECT_EQ(model.hint(), u"60 MB deleted."_s);
    EXPECT_EQ(rowOf(model, corvale::Category::trash), nullptr);
    // Emptying the Trash row removes the moved folder from the fake home's Trash files folder.
    EXPECT_TRUE(fs::is_empty(home / ".local/share/Trash/files"));
}
