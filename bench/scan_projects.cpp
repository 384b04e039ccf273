// scan_projects ROOT: walks ROOT for checkouts and build folders, judges every linked worktree
// and every checkout's build folders as a disk scan's project task does (nothing counts as in use), and prints
// the totals and the seconds the whole run took (the line before splits the time by step, and the
// processor time between this process and the git processes it ran).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvale/build_folder_scanner.h"
#include "corvale/paths.h"
#include "corvale/project_index.h"
#include "corvale/project_scan.h"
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
    std::vector<ScanResult> results;
    auto judged = walked;
    ProjectScan::run(index, context, WorktreeScanner::scan, BuildFolderScanner::scan, [&](ScanResult result) {
        if (results.empty()) judged = std::chrono::steady_clock::now();
        results.push_back(std::move(result));
    });
    const auto& worktrees = results.at(0);
    const auto& buildFolders = results.at(1);

    const auto end = std::chrono::steady_clock::now();
    const auto since = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double seconds = since(start, end);
    std::size_t candidates = 0;
    std::int64_t bytes = 0;
    for (const auto* result : {&worktrees, &buildFolders}) {
        candidates += result->candidates.size();
        for (const auto& candidate : result->candidates) bytes += candidate.bytes();
    }
    const auto cpu = [](int who) {
        rusage usage{};
        ::getrusage(who, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    std::printf("walk=%.3f worktrees=%.3f build_folders=%.3f cpu_self=%.3f cpu_git=%.3f\n", since(start, walked),
                since(walked, judged), since(judged, end), cpu(RUSAGE_SELF), cpu(RUSAGE_CHILDREN));
    std::printf("checkouts=%zu worktrees=%zu build_folders=%zu candidates=%zu bytes=%lld seconds=%.3f\n",
                index.repos.size(), worktrees.candidates.size(), index.buildFolders.size(), candidates,
                static_cast<long long>(bytes), seconds);
    return 0;
}
