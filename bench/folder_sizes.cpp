// folder_sizes PATH...: measures the paths with the folder walker behind DiskUsage and prints
//   allocated=A reclaimable=R files=F errors=E seconds=S
// on its last line (sums over all paths; S is the wall time of the measuring alone).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "corvale/disk.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: folder_sizes PATH...\n");
        return 2;
    }
    corvale::WalkCounts total;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i < argc; ++i) {
        corvale::WalkCounts counts;
        if (const int error = corvale::measureTree(argv[i], counts); error != 0) {
            std::fprintf(stderr, "folder_sizes: %s: %s\n", argv[i], std::strerror(error));
            status = 1;
            continue;
        }
        total.allocated += counts.allocated;
        total.reclaimable += counts.reclaimable;
        total.files += counts.files;
        total.errors += counts.errors;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("allocated=%llu reclaimable=%llu files=%llu errors=%llu seconds=%.3f\n",
                static_cast<unsigned long long>(total.allocated), static_cast<unsigned long long>(total.reclaimable),
                static_cast<unsigned long long>(total.files), static_cast<unsigned long long>(total.errors),
                seconds.count());
    return status;
}
