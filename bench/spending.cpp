// spending HOME: times the spending log on the agents' logs under HOME with a cache folder of its
// own: a cold refresh, warm ones with nothing new (the median of five), a warm one after one line
// was appended to a log (the log is then cut back to its length), and a restart that loads the
// cache. The last line gives the cold refresh's figures, its peak memory with its background save.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "agent_logs.h"
#include "corvale/date.h"
#include "corvale/spending_log.h"

namespace {

namespace fs = std::filesystem;
using corvale::Date;

template <class F>
double seconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The most recently changed log below `folder`.
std::optional<fs::path> newestLog(const fs::path& folder) {
    std::optional<fs::path> newest;
    fs::file_time_type when{};
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().extension() != ".jsonl") continue;
        const auto time = it->last_write_time(error);
        if (!newest || time > when) newest = it->path(), when = time;
    }
    return newest;
}

std::string appendedLine(bool codex, Date now) {
    if (codex) {
        return "{\"timestamp\":\"" + isoTime(now) +
               "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":"
               "{\"input_tokens\":1,\"cached_input_tokens\":0,\"output_tokens\":1,\"total_tokens\":987654321},"
               "\"last_token_usage\":{\"input_tokens\":1000,\"cached_input_tokens\":0,\"output_tokens\":100,"
               "\"total_tokens\":1100}}}}\n";
    }
    return "{\"parentUuid\":\"bench\",\"type\":\"assistant\",\"message\":{\"id\":\"msg_bench_appended\",\"type\":"
           "\"message\",\"role\":\"assistant\",\"model\":\"claude-sonnet-4-5-20250929\",\"content\":[{\"type\":"
           "\"text\",\"text\":\"ok\"}],\"usage\":{\"input_tokens\":10,\"cache_read_input_tokens\":1000,"
           "\"output_tokens\":50}},\"requestId\":\"req_bench_appended\",\"uuid\":\"bench\",\"timestamp\":\"" +
           isoTime(now) + "\"}\n";
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: spending HOME\n");
        return 2;
    }
    const fs::path home = argv[1];
    char pattern[] = "/tmp/spending-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("spending: mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    constexpr double all = std::numeric_limits<double>::infinity();

    corvale::Spending cold;
    double coldSeconds = 0, idleSeconds = 0, appendSeconds = 0, restartSeconds = 0, coldPeak = 0;
    {
        corvale::SpendingLog log(home, folder);
        coldSeconds = seconds([&] { cold = log.refresh(corvale::currentDate()); });
        // The cache is written in the background; in use, the next refresh comes minutes later.
        for (int i = 0; i < 1000 && !fs::exists(folder / "spending.plist"); ++i) usleep(10'000);
        coldPeak = peakMegabytes();  // the cold refresh with its save
        std::vector<double> idle;
        for (int i = 0; i < 5; ++i) idle.push_back(seconds([&] { log.refresh(corvale::currentDate()); }));
        std::sort(idle.begin(), idle.end());
        idleSeconds = idle[idle.size() / 2];

        auto target = newestLog(home / ".claude/projects");
        const bool codex = !target;
        if (codex) target = newestLog(home / ".codex/sessions");
        if (target) {
            struct stat before{};
            stat(target->c_str(), &before);
            { std::ofstream(*target, std::ios::app) << appendedLine(codex, corvale::currentDate()); }
            appendSeconds = seconds([&] { log.refresh(corvale::currentDate()); });
            truncate(target->c_str(), before.st_size);
            const timespec times[2] = {before.st_atim, before.st_mtim};
            utimensat(AT_FDCWD, target->c_str(), times, 0);
        }
    }
    {
        corvale::SpendingLog log(home, folder);
        restartSeconds = seconds([&] { log.refresh(corvale::currentDate()); });
    }
    std::error_code ignored;
    const auto cacheBytes = fs::file_size(folder / "spending.plist", ignored);
    fs::remove_all(folder, ignored);

    std::printf("warm_idle_s=%.4f restart_s=%.4f cache_mb=%.1f models=%zu run_peak_rss_mb=%.1f\n", idleSeconds,
                restartSeconds,
                static_cast<double>(cacheBytes == static_cast<std::uintmax_t>(-1) ? 0 : cacheBytes) / 1048576.0,
                cold.models.size(), peakMegabytes());
    std::printf("items=%zu claude_usd=%.6f codex_usd=%.6f cold_s=%.4f warm_s=%.4f peak_rss_mb=%.1f\n",
                cold.items.size(), cold.total(corvale::Tool::claude, -all, all),
                cold.total(corvale::Tool::codex, -all, all), coldSeconds, appendSeconds, coldPeak);
    return 0;
}
