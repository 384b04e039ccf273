/*
 * Registers the Disk and Running pages with the island, and builds the sample leftovers and
 * running items that the pictures of those pages use. shootListPages then steps the model through
 * each state the pictures cover, first for Disk and then for Running, and calls `shoot` once per
 * state. Each step resets or sets only the model values that differ from the step before, so the
 * order of the steps matters. A failed picture does not stop the pictures after it. Every step's
 * result is collected into one returned flag.
 */
#include "pages/list_pages.h"

#include "pages/disk_view.h"
#include "pages/running_view.h"

namespace brindlecap {

using corvale::Candidate;
using corvale::Category;
using corvale::CleanupAction;
using corvale::RunningItem;
using corvale::Safety;

// Each factory holds `model` by reference, so the model must outlive every page the island makes
// from it.
void addListPages(IslandPages& pages, AppModel& model) {
    pages.set(
        PageKind::disk, [&model] { return new DiskView(model); }, IslandPages::Margins::own);
    pages.set(
        PageKind::running, [&model] { return new RunningView(model); },
        IslandPages::Margins::own);
}

namespace {

// These are decimal megabytes, and sizes go past 32 bits: 2'700 * MB is 2'700'000'000 bytes.
constexpr std::int64_t MB = 1'000'000;

// Builds a candidate from the fields the pictures vary, and leaves its other optional fields
// empty.
Candidate leftover(Category category, const std::string& id, const std::string& title,
                   const std::string& reason, std::int64_t bytes, Safety safety,
                   std::optional<CleanupAction> action) {
    return Candidate(id, category, title, reason, bytes, std::nullopt, safety, std::move(action),
                     std::nullopt, std::nullopt);
}

// A trash action on the single given path.
CleanupAction toTrash(const std::string& path) {
    return CleanupAction::Trash{{path}};
}

}  // namespace

// Five categories, each holding only candidates of its own category. This keeps each candidate's
// category the same as the result it is filed under.
std::map<Category, corvale::ScanResult> pictureLeftovers() {
    // Pairs a category with its result, so that the braced list below can build the map directly.
    const auto result = [](Category category, std::vector<Candidate> found) {
        return std::pair{category, corvale::ScanResult(category, std::move(found))};
    };
    return {
        result(Category::buildFolders,
               {leftover(Category::buildFolders, "shop", "shop",
                         "1\u00d7 node_modules. Comes back on the next install or build; unused for 21 days.",
                         2'700 * MB, Safety::safe, toTrash("/p/shop")),
                leftover(Category::buildFolders, "api", "api",
                         "1\u00d7 target. Comes back on the next install or build; unused for 35 days.",
                         1'300 * MB, Safety::safe, toTrash("/p/api")),
                leftover(Category::buildFolders, "blog", "blog",
                         "1\u00d7 .next. Comes back on the next install or build; unused for 61 days.",
                         420 * MB, Safety::safe, toTrash("/p/blog"))}),
        result(Category::docker,
               {leftover(Category::docker, "cache", "Build cache",
                         "The next build takes longer, once. The number is an upper bound.",
                         6'100 * MB, Safety::safe, CleanupAction::DockerBuildCache{}),
                leftover(Category::docker, "images", "Images without a container",
                         "Older than 2 days. Downloaded or built again when you need them. The "
                         "number is an upper bound.",
                         3'200 * MB, Safety::review, CleanupAction::DockerImages{})}),
        result(Category::caches,
               {leftover(Category::caches, "npm", "npm cache", "Download cache; fills up again by itself.",
                         1'900 * MB, Safety::safe, toTrash("/c/npm"))}),
        result(Category::worktrees,
               {leftover(Category::worktrees, "cart", "shop-cart",
                         "Branch feature/cart isn't in main yet. The branch itself stays.", 900 * MB, Safety::review,
                         CleanupAction::RemoveWorktree{"/p/shop", "/p/shop-cart", "cart"}),
                leftover(Category::worktrees, "login", "api-login",
                         "Also deletes .env.local, which isn't in git.", 350 * MB, Safety::review,
                         CleanupAction::RemoveWorktree{"/p/api", "/p/api-login", "login"})}),
        result(Category::models,
               {leftover(Category::models, "llama", "llama3.1:8b",
                         "Ollama model, downloaded in October. Getting it back means downloading it again.",
                         4'900 * MB, Safety::review,
                         CleanupAction::RemoveOllamaModel{"llama3.1:8b"})}),
    };
}

namespace {

// Builds an item whose `folder`, when given, is relative to the model's home. `started` is the
// model's current date minus `age`, with ages written in seconds: 3 * 3600 + 720 = 11520 puts
// vite's start 3 h 12 min back.
RunningItem running(const std::string& id, RunningItem::Kind kind, const std::string& title,
                    std::optional<std::string> folder, double age, std::int64_t memory,
                    RunningItem::Group group, AppModel& model) {
    RunningItem item;
    item.id = id;
    item.kind = kind;
    item.title = title;
    if (folder) item.folder = model.home() / *folder;
    item.started = model.currentDate() - age;
    item.memory = memory;
    item.group = group;
    return item;
}

// Six items: four in the left-running group and two in the check group, some with a maker or an
// origin set.
std::vector<RunningItem> runningItems(AppModel& model) {
    using Kind = RunningItem::Kind;
    using Group = RunningItem::Group;
    auto vite = running("vite", Kind::server, "vite \u00b7 port 5173", "code/shop", 3 * 3600 + 720,
                        412 * MB, Group::leftRunning, model);
    vite.maker = "Claude Code";
    auto rails = running("rails", Kind::server, "rails server \u00b7 port 3000", "code/api", 5 * 3600,
                         655 * MB, Group::leftRunning, model);
    auto phone = running("sim", Kind::simulator, "Simulator iPhone 16 Pro", std::nullopt,
                         26 * 3600, 1'400 * MB, Group::leftRunning, model);
    auto redis = running("redis", Kind::container, "redis container", std::nullopt, 2 * 86400,
                         38 * MB, Group::leftRunning, model);
    redis.origin = "left by a test run";
    auto postgres = running("postgres", Kind::container, "postgres container", "code/api",
                            26 * 3600, 180 * MB, Group::check, model);
    postgres.origin = "Docker";
    auto next = running("next", Kind::server, "next dev \u00b7 port 3001", "code/blog", 40 * 60,
                        290 * MB, Group::check, model);
    next.origin = "started in tmux";
    return {vite, rails, phone, redis, postgres, next};
}

// Clears the setup and signal states and picks the tab before opening the panel, so the panel
// opens already on that tab.
void openOn(AppModel& model, AppModel::Tab tab) {
    model.isSetup.set(false);
    model.signal.set(std::nullopt);
    model.tab.set(tab);
    model.isOpen.set(true);
}

// First resets the Disk values that earlier steps or use could have left set, so each picture
// depends only on the steps below.
bool shootDisk(AppModel& model, const std::function<bool(const QString&)>& shoot) {
    openOn(model, AppModel::Tab::disk);
    model.removing.set(std::nullopt);
    model.asks.set(false);
    model.hint.set(std::nullopt);
    model.expanded.set({});
    model.selected.set({});
    bool ok = true;

    // The scanning picture: no results and no time of a last scan.
    model.results.set({});
    model.isScanning.set(true);
    model.lastScan.set(std::nullopt);
    ok &= shoot(QStringLiteral("disk-scanning"));

    model.isScanning.set(false);
    model.lastScan.set(model.currentDate());
    model.results.set(pictureLeftovers());
    // Selections name candidates as "category:id".
    model.selected.set({"docker:cache", "buildFolders:shop", "buildFolders:api"});
    ok &= shoot(QStringLiteral("disk-results"));

    // Expanded groups are named as "safety-category".
    model.expanded.set({"safe-buildFolders", "review-worktrees"});
    model.selected.set({"docker:cache", "buildFolders:shop", "worktrees:cart"});
    // Shows the detail of the first worktree, as if the user pointed at it.
    model.hint.set(candidateDetail(model.results().at(Category::worktrees).candidates.front()));
    ok &= shoot(QStringLiteral("disk-expanded"));

    // A worktree with a 200-character name: the name is cut in the middle, the reason stays.
    std::string name = "acme-";
    while (name.size() < 192) name += "storefront-";
    name = name.substr(0, 192) + "main-api";
    // This candidate is not part of the results: it only feeds the hint its detail.
    model.hint.set(candidateDetail(leftover(Category::worktrees, "long", name,
                                            "Branch feature/cart isn't in main yet. The branch "
                                            "itself stays.",
                                            900 * MB, Safety::review, std::nullopt)));
    ok &= shoot(QStringLiteral("disk-long-name"));

    model.expanded.set({});
    model.hint.set(std::nullopt);
    model.selected.set({"buildFolders:shop", "worktrees:cart", "models:llama"});
    // The confirmation picture is shown with nothing expanded and no hint.
    model.asks.set(true);
    ok &= shoot(QStringLiteral("disk-confirm"));

    model.asks.set(false);
    // As the model shows the second of three: its count and that candidate's title.
    model.removing.set(AppModel::Progress{1, 3});
    model.hint.set(QString::fromStdString(model.selection().at(1)->title()));
    ok &= shoot(QStringLiteral("disk-removing"));

    model.removing.set(std::nullopt);
    model.hint.set(std::nullopt);
    model.selected.set({});
    // Ends with empty results and no selection, which leaves the model's lists empty.
    model.results.set({});
    ok &= shoot(QStringLiteral("disk-empty"));
    return ok;
}

// Mirrors shootDisk: reset, the listed items with three selected, the stopping state, then the
// empty list.
bool shootRunning(AppModel& model, const std::function<bool(const QString&)>& shoot) {
    openOn(model, AppModel::Tab::running);
    model.stopping.set(std::nullopt);
    model.runningHint.set(std::nullopt);
    model.isLookingRunning.set(false);
    model.lastRunningLook.set(model.currentDate());
    model.running.set(runningItems(model));
    model.runningSelected.set({"vite", "rails", "sim"});
    bool ok = shoot(QStringLiteral("running-items"));

    // The second of three stops, with the hint set to the title of the second selected item.
    model.stopping.set(AppModel::Progress{1, 3});
    model.runningHint.set(QString::fromStdString(model.runningSelection().at(1).title));
    ok &= shoot(QStringLiteral("running-stopping"));

    model.stopping.set(std::nullopt);
    model.runningHint.set(std::nullopt);
    model.runningSelected.set({});
    model.running.set({});
    ok &= shoot(QStringLiteral("running-empty"));
    return ok;
}

}  // namespace

// Both sequences run even when the first fails, because each is evaluated into its own constant
// before they are combined.
bool shootListPages(AppModel& model, const std::function<bool(const QString&)>& shoot) {
    const bool disk = shootDisk(model, shoot);
    const bool running = shootRunning(model, shoot);
    return disk && running;
}

}  // namespace brindlecap
