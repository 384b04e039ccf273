// clean HOME: scans the synthetic home folder HOME (as bench/scan does), cleans every candidate it
// offers (safe and review) with the Trash under HOME/.local/share, then deletes for good what the
// Trash ledger lists. Prints one line per outcome, then
// "cleaned=N refused=R freed_bytes=X seconds=S". Refuses to start on the real home folder, or on a
// folder that holds it. Candidates that a machine-wide tool would clean (Docker, simulators, Ollama)
// are skipped: they act outside HOME.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvale/cleaner.h"
#include "corvale/paths.h"
#include "corvale/project_folders.h"
#include "corvale/scan_engine.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// Whether `home` is, or holds, the home folder of the password database or of the environment.
bool holdsRealHome(const fs::path& home) {
    std::vector<fs::path> real;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) real.push_back(realPath(entry->pw_dir));
    if (const char* env = std::getenv("HOME"); env && *env) real.push_back(realPath(env));
    for (const auto& r : real) {
        if (r == home || liesInside(r, home)) return true;
    }
    return false;
}

// Path actions on paths inside HOME and worktrees of repositories inside HOME; not the machine-wide
// tools.
bool actsInside(const Candidate& candidate, const fs::path& home) {
    const auto inside = [&](const std::vector<fs::path>& paths) {
        return std::all_of(paths.begin(), paths.end(), [&](const fs::path& p) { return liesInside(realPath(p), home); });
    };
    const auto& action = *candidate.action();
    if (const auto* worktree = action.get<CleanupAction::RemoveWorktree>()) return inside({worktree->repo});
    if (const auto* items = action.get<CleanupAction::Delete>()) return inside(items->paths);
    if (const auto* items = action.get<CleanupAction::Trash>()) return inside(items->paths);
    if (const auto* items = action.get<CleanupAction::EmptyTrash>()) return inside(items->paths);
    return false;
}

struct Tally {
    int cleaned = 0;
    int refused = 0;
    std::int64_t freed = 0;

    void add(const CleanupReport& report) {
        for (const auto& outcome : report.outcomes) {
            if (outcome.problem) {
                ++refused;
                std::printf("refused %s: %s\n", outcome.id().c_str(), outcome.problem->c_str());
            } else {
                ++cleaned;
                std::printf("cleaned %s bytes=%lld\n", outcome.id().c_str(),
                            static_cast<long long>(outcome.candidate.bytes()));
            }
        }
        freed += report.freedBytes;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clean HOME\n");
        return 2;
    }
    const fs::path home = realPath(argv[1]);
    if (!fs::is_directory(home) || holdsRealHome(home)) {
        std::fprintf(stderr, "clean: %s is not a synthetic home folder; refusing to clean it.\n", home.c_str());
        return 2;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    Shell::overrideDiscoveredPath({"/usr/local/bin", "/usr/bin", "/bin"});
    const auto start = std::chrono::steady_clock::now();

    ScanSettings settings(home);
    if (auto found = ProjectFolders::found(home); !found.empty()) settings.roots = std::move(found);
    const ScanEngine engine(home);
    auto stream = engine.scan(settings);
    std::vector<Candidate> offered;
    while (auto result = stream.next()) {
        for (auto& candidate : result->candidates) {
            if (!candidate.action()) continue;
            if (actsInside(candidate, home)) {
                offered.push_back(std::move(candidate));
            } else {
                std::printf("skipped %s: acts outside HOME\n", candidate.id().c_str());
            }
        }
    }
    const Cleaner cleaner(home, settings, Cleaner::trashIn(home / ".local/share"));
    Tally tally;
    tally.add(cleaner.run(offered));
    tally.add(cleaner.run(engine.trash().candidates));

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("cleaned=%d refused=%d freed_bytes=%lld seconds=%.3f\n", tally.cleaned, tally.refused,
                static_cast<long long>(tally.freed), seconds);
    return 0;
}
