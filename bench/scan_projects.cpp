// scan_projects ROOT: walks ROOT for checkouts and build folders, judges every linked worktree
// and every checkout's build folders as a disk scan does (nothing counts as in use), and prints
// the totals and the seconds the whole run took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvale/build_folder_scanner.h"
#include "corvale/paths.h"
#include "corvale/project_index.h"
#include "corvale/shell.h"
#include "corvale/worktree_scanner.h"

using namespace corvale;

namespace {

// The tools come from this process's PATH: no login shell is asked.
void searchThisPath() {
    std::vector<std::string> folders;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find(':', start), path.size());
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    Shell::overrideDiscoveredPath(folders);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_projects ROOT\n");
        return 2;
    }
    searchThisPath();
    const auto start = std::chrono::steady_clock::now();

    ScanSettings settings(homeFolder());
    settings.roots = {argv[1]};
    const ScanContext context{homeFolder(), settings, InUse({}, true), currentDate()};
    const auto index = ProjectIndex::build({argv[1]});
    const auto walked = std::chrono::steady_clock::now();
    const auto worktrees = WorktreeScanner::scan(index.repos, context);
    const auto judged = std::chrono::steady_clock::now();
    std::vector<std::filesystem::path> skipping;
    for (const auto& candidate : worktrees.candidates) {
        if (candidate.action() && candidate.location()) skipping.push_back(*candidate.location());
    }
    const auto buildFolders = BuildFolderScanner::scan(index.buildFolders, skipping, context);

    const auto end = std::chrono::steady_clock::now();
    const auto since = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double seconds = since(start, end);
    std::size_t candidates = 0;
    std::int64_t bytes = 0;
    for (const auto* result : {&worktrees, &buildFolders}) {
        candidates += result->candidates.size();
        for (const auto& candidate : result->candidates) bytes += candidate.bytes();
    }
    std::printf("walk=%.3f worktrees=%.3f build_folders=%.3f\n", since(start, walked), since(walked, judged),
                since(judged, end));
    std::printf("checkouts=%zu worktrees=%zu build_folders=%zu candidates=%zu bytes=%lld seconds=%.3f\n",
                index.repos.size(), worktrees.candidates.size(), index.buildFolders.size(), candidates,
                static_cast<long long>(bytes), seconds);
    return 0;
}
