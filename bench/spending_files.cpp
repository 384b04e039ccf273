// spending_files [FILES] [HOME]: the spending log's memory over many small session logs, in a
// process like the application's. Writes FILES (100,000) small logs of the last 31 days, two thirds
// Claude Code's and one third Codex's, below HOME (a temporary folder, removed afterwards, when none
// is given; an existing HOME is read as it is), then refreshes three times, each refresh on a
// thread of its own as the application's pool runs it, keeping the last estimate as the
// application does. Prints the resident size after each refresh; the last line gives the files
// read, the entries kept, the resident size at rest after the third refresh and the peak of the
// whole run.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "agent_logs.h"
#include "corvale/date.h"
#include "corvale/spending_log.h"

namespace {

namespace fs = std::filesystem;
using corvale::Date;

std::string uuid(std::uint64_t n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-a%03" PRIx64 "-%012" PRIx64,
                  (n * 2654435761u) & 0xffffffff, n & 0xffff, (n >> 16) & 0xfff, (n >> 28) & 0xfff, n);
    return text;
}

// A short Claude Code session: the user's turn and two replies.
void claudeSession(const fs::path& home, std::uint64_t n, Date start) {
    const std::string session = uuid(n), project = "-home-dev-project" + std::to_string(n % 40);
    std::string body = "{\"parentUuid\":null,\"cwd\":\"/home/dev/project\",\"sessionId\":\"" + session +
                       "\",\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"fix the failing test in "
                       "the parser and run the suite again\"},\"uuid\":\"" + uuid(n + 1) + "\",\"timestamp\":\"" +
                       isoTime(start) + "\"}\n";
    for (int reply = 0; reply < 2; ++reply) {
        body += "{\"parentUuid\":\"" + uuid(n + 2) + "\",\"sessionId\":\"" + session +
                "\",\"message\":{\"id\":\"msg_" + std::to_string(n) + "_" + std::to_string(reply) +
                "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"claude-sonnet-4-5-20250929\","
                "\"content\":[{\"type\":\"text\",\"text\":\"Done: the test passes now.\"}],\"usage\":{"
                "\"input_tokens\":12,\"cache_creation_input_tokens\":2000,\"cache_read_input_tokens\":30000,"
                "\"output_tokens\":400}},\"requestId\":\"req_" + std::to_string(n) + "_" + std::to_string(reply) +
                "\",\"type\":\"assistant\",\"uuid\":\"" + uuid(n + 3 + reply) + "\",\"timestamp\":\"" +
                isoTime(start + 10 + reply) + "\"}\n";
    }
    writeLog(home / ".claude/projects" / project / (session + ".jsonl"), body, start + 11);
}

// A short Codex session: its meta line, a turn context and two token counts, whose running totals
// are this session's own (a count with the totals of another session's is read as copied from it).
void codexSession(const fs::path& home, std::uint64_t n, Date start) {
    const std::string day = isoTime(start);
    std::string body = "{\"timestamp\":\"" + day + "\",\"type\":\"session_meta\",\"payload\":{\"id\":\"" + uuid(n) +
                       "\",\"cwd\":\"/home/dev/app\",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.177.3\"}}\n";
    body += "{\"timestamp\":\"" + day + "\",\"type\":\"turn_context\",\"payload\":{\"cwd\":\"/home/dev/app\","
            "\"model\":\"gpt-6.3-astra\",\"effort\":\"medium\"}}\n";
    for (int count = 1; count <= 2; ++count) {
        body += "{\"timestamp\":\"" + isoTime(start + 10 * count) +
                "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":"
                "{\"input_tokens\":" + std::to_string(5000 * count) + ",\"total_tokens\":" +
                std::to_string(5500 * count + static_cast<long long>(n)) + "},\"last_token_usage\":{\"input_tokens\":5000,"
                "\"cached_input_tokens\":3000,\"output_tokens\":500,\"total_tokens\":5500}}}}\n";
    }
    writeLog(codexLogPath(home, start, uuid(n)), body, start + 20);
}

// The resident size now and its peak so far, in megabytes.
std::pair<double, double> residentMegabytes() {
    std::ifstream status("/proc/self/status");
    double rss = 0, peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) rss = std::atof(line.c_str() + 6) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::atof(line.c_str() + 6) / 1024;
    }
    return {rss, peak};
}

}  // namespace

int main(int argc, char** argv) {
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    char homePattern[] = "/tmp/spending-files-home-XXXXXX";
    const bool ownHome = argc <= 2;
    if (ownHome && mkdtemp(homePattern) == nullptr) {
        std::perror("spending_files: mkdtemp");
        return 1;
    }
    const fs::path home = ownHome ? fs::path(homePattern) : fs::path(argv[2]);
    char cachePattern[] = "/tmp/spending-files-cache-XXXXXX";
    if (mkdtemp(cachePattern) == nullptr) {
        std::perror("spending_files: mkdtemp");
        return 1;
    }
    const fs::path cache = cachePattern;

    const Date now = corvale::currentDate();
    if (ownHome || (!fs::exists(home / ".claude") && !fs::exists(home / ".codex"))) {
        for (long i = 0; i < files; ++i) {
            const Date start = now - 31 * 86400.0 + 3600 + static_cast<double>(i) * (30 * 86400.0 / files);
            if (i % 3 == 2)
                codexSession(home, static_cast<std::uint64_t>(i), start);
            else
                claudeSession(home, static_cast<std::uint64_t>(i), start);
        }
    }

    std::size_t items = 0;
    {
        corvale::SpendingLog log(home, cache);
        corvale::Spending kept;
        for (int refresh = 1; refresh <= 3; ++refresh) {
            std::thread([&] { kept = log.refresh(corvale::currentDate()); }).join();
            // The cache file is written in the background; the next refresh comes minutes later.
            for (int i = 0; i < 1000 && !fs::exists(cache / "spending.plist"); ++i) usleep(10'000);
            usleep(500'000);
            const auto [rss, peak] = residentMegabytes();
            std::printf("refresh=%d rss_mb=%.1f peak_rss_mb=%.1f\n", refresh, rss, peak);
            std::fflush(stdout);
        }
        items = kept.items.size();
        const auto [rss, peak] = residentMegabytes();
        std::printf("files=%ld items=%zu rest_rss_mb=%.1f peak_rss_mb=%.1f\n", files, items, rss, peak);
    }
    std::error_code ignored;
    fs::remove_all(cache, ignored);
    if (ownHome) fs::remove_all(home, ignored);
    return 0;
}
