/*
 * Gathers the agents category from the home folder, from four sources: two agents' cache folders,
 * the application caches that agentCacheNames lists, daemon releases other than the one "current"
 * resolves to, and large data folders that are shown but blocked. Each offered source builds an
 * Offer and hands the folder to offerFolder, which gives a Candidate or none. agents concatenates
 * the four lists in that order into one ScanResult, so the sources never see each other's results.
 */
#include "corvale/cancel.h"
#include "corvale/folder_scanner.h"
#include "corvale/paths.h"
#include "scanners/leftover_folders.h"

namespace corvale::FolderScanner {
namespace fs = std::filesystem;
using namespace leftovers;
namespace {

// This threshold is shared by the three offered sources, so an agent cache, an application cache
// and an old release all need the same size to appear.
constexpr std::int64_t agentAtLeast = 1'000'000;        // more than 999,999 reclaimable bytes
// Compared with usage->allocated in informationRows. A folder of exactly 100,000,000 allocated
// bytes is not shown, and one of 100,000,001 is.
constexpr std::int64_t informationAbove = 100'000'000;  // allocated bytes, exclusive

// The folder's contents go, the folder stays: the agent expects to find it.
std::optional<Judgement> agentCacheJudge(const fs::path& folder, const std::string& maker) {
    // Only the children are deleted, so an empty folder gives no judgement, because there would be
    // nothing to delete.
    auto entries = children(folder);
    if (entries.empty()) return std::nullopt;
    return Judgement{
        Safety::safe,
        "Downloaded again when " + maker + " needs it. Conversations and settings stay.",
        CleanupAction::Delete{std::move(entries), std::nullopt}};
}

// One row of agentCaches: the folder relative to home, the title shown, and the maker that the
// reason names.
struct AgentCache {
    const char* path;
    std::string title;
    std::string maker;
};

std::vector<Candidate> agentCaches(const ScanContext& context) {
    std::vector<Candidate> found;
    const AgentCache rows[] = {{".claude/cache", "Claude Code cache", "Claude Code"},
                               {".codex/cache", "Codex cache", "Codex"}};
    for (const auto& row : rows) {
        // The judge reads row.maker when offerFolder calls it with the folder, so each cache's
        // reason names its own agent.
        const Offer offer{Category::agents,
                          row.title,
                          0,
                          agentAtLeast,
                          [&row](const fs::path& folder, std::int64_t) {
                              return agentCacheJudge(folder, row.maker);
                          },
                          row.maker};
        if (auto candidate = offerFolder(context.home / row.path, context, offer)) {
            found.push_back(std::move(*candidate));
        }
    }
    return found;
}

std::vector<Candidate> appCaches(const ScanContext& context) {
    std::vector<Candidate> found;
    // Each entry maps a folder name under Library/Caches to its title and maker. Unlike
    // agentCaches, the whole folder is deleted here.
    for (const auto& [name, text] : agentCacheNames()) {
        const auto& [title, maker] = text;
        const fs::path folder = context.home / "Library/Caches" / name;
        const Offer offer{Category::agents,
                          title,
                          0,
                          agentAtLeast,
                          always(Safety::safe, "Downloaded again when " + maker + " needs it.",
                                 CleanupAction::Delete{{folder}, std::nullopt}),
                          maker};
        if (auto candidate = offerFolder(folder, context, offer))
            found.push_back(std::move(*candidate));
    }
    return found;
}

// "0.46.0-x86_64-apple-darwin" gives "0.46.0".
std::string releaseVersion(const std::string& name) {
    // Walks the dash-separated fields and returns the first non-empty one. "-abc" skips the empty
    // field before the dash and gives "abc", a name with no dash comes back whole, and "" or "--"
    // gives "".
    std::size_t start = 0;
    while (start < name.size()) {
        const auto dash = name.find('-', start);
        const auto end = dash == std::string::npos ? name.size() : dash;
        if (end > start) return name.substr(start, end - start);
        start = end + 1;
    }
    return "";
}

// Every release but the one "current" leads to. Without "current" nobody can tell which one runs,
// so none is offered.
std::vector<Candidate> olderReleases(const ScanContext& context) {
    const fs::path releases = context.home / ".codex/packages/app-server-daemon/releases";
    const fs::path current = releases.parent_path() / "current";
    std::error_code error;
    // An error while checking counts as absent, so nothing is offered.
    if (!fs::exists(current, error)) return {};
    // "current" may lead to the release folder or into it (at its binary): both mean it runs.
    const std::string running = realPath(current).string();
    std::vector<Candidate> found;
    for (const auto& release : children(releases)) {
        const std::string real = realPath(release).string();
        // A release is skipped when it is the resolved target or when the target lies inside it.
        // For example, current leading to releases/0.46.0/bin/x keeps releases/0.46.0.
        if (real == running || liesInside(running, real)) continue;
        const Offer offer{Category::agents,
                          "Codex " + releaseVersion(release.filename().string()),
                          0,
                          agentAtLeast,
                          always(Safety::safe, "An older Codex version. Codex runs a newer one.",
                                 CleanupAction::Delete{{release}, std::nullopt}),
                          "Codex"};
        if (auto candidate = offerFolder(release, context, offer))
            found.push_back(std::move(*candidate));
    }
    return found;
}

// Shown, never offered: where the agents keep their data, when it is large.
std::vector<Candidate> informationRows(const ScanContext& context) {
    std::vector<Candidate> found;
    const std::pair<const char*, const char*> rows[] = {
        {".claude", "Claude Code"},
        {".codex", "Codex"},
        {"Library/Application Support/Claude", "Claude app"}};
    for (const auto& [path, title] : rows) {
        const fs::path folder = context.home / path;
        // A folder that cannot be measured is skipped. The row is chosen by its allocated bytes
        // but reports its reclaimable ones.
        const auto usage = measured(folder);
        if (!usage || usage->allocated <= informationAbove) continue;
        // It has blocked safety and no cleanup action, so the row only reports the folder and its
        // size.
        found.emplace_back(folder.string(), Category::agents, title,
                           "Conversations and settings. Your token usage is read from here.",
                           usage->reclaimable, std::nullopt, Safety::blocked, std::nullopt, folder,
                           std::nullopt);
    }
    return found;
}

}  // namespace

ScanResult agents(const ScanContext& context) {
    std::vector<Candidate> found;
    // The order in this list sets the order of the rows in the result.
    for (auto list : {agentCaches(context), appCaches(context), olderReleases(context),
                      informationRows(context)}) {
        found.insert(found.end(), std::make_move_iterator(list.begin()),
                     std::make_move_iterator(list.end()));
    }
    return ScanResult(Category::agents, std::move(found));
}

}  // namespace corvale::FolderScanner
