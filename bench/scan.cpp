// scan HOME: one whole scan of HOME with the default settings, its roots the project folders
// found in HOME (or HOME/Projects). Prints each category's candidates (id, safety, bytes, title and
// reason) and totals as they arrive. A scan that could not run whole says why and exits with 1.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "corvale/project_folders.h"
#include "corvale/scan_engine.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan HOME\n");
        return 2;
    }
    const std::filesystem::path home = argv[1];
    corvale::ScanSettings settings(home);
    if (auto found = corvale::ProjectFolders::found(home); !found.empty()) settings.roots = std::move(found);

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::size_t categories = 0, candidates = 0;
    long long bytes = 0;
    auto stream = corvale::ScanEngine(home).scan(settings);
    while (auto result = stream.next()) {
        long long categoryBytes = 0;
        for (const auto& c : result->candidates) {
            std::printf("  %s\t%s\t%lld\t%s\t%s\n", c.id().c_str(), std::string(corvale::caseName(c.safety())).c_str(),
                        static_cast<long long>(c.bytes()), c.title().c_str(), c.reason().c_str());
            categoryBytes += c.bytes();
        }
        std::printf("%s %zu %lld %.3f\n", std::string(corvale::rawValue(result->category)).c_str(),
                    result->candidates.size(), categoryBytes, elapsed());
        std::fflush(stdout);
        ++categories;
        candidates += result->candidates.size();
        bytes += categoryBytes;
    }
    if (const auto failure = stream.failure()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    std::printf("categories=%zu candidates=%zu bytes=%lld seconds=%.3f\n", categories, candidates, bytes, elapsed());
    return 0;
}
