#include "corvale/spending_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>

#include "corvale/files.h"
#include "kit/temp_dir.h"
#include "session_logs.h"
#include "unprivileged.h"
#include "usage/spending_cache.h"

using namespace corvale;
using sessionlogs::Claude;
using sessionlogs::codexContext;
using sessionlogs::codexCount;
namespace fs = std::filesystem;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double day = 86400;

// A home with agent logs and a cache folder beside it.
struct Fixture {
    testkit::FakeHome home;
    testkit::TempDir data;
    Date now = currentDate();

    fs::path claudeLog(const std::string& name = "s.jsonl") const { return home / ".claude/projects/-w-app" / name; }
    fs::path codexLog(const std::string& name = "rollout-1.jsonl") const {
        return home / ".codex/sessions/2026/01/02" / name;
    }
    fs::path cacheFile() const { return data / "spending.plist"; }

    void write(const fs::path& file, const std::string& text) const {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    void append(const fs::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary | std::ios::app) << text;
    }
    static void age(const fs::path& file, Date modified) { testkit::setTimes(file, modified); }

    Spending refresh(SpendingLog& log) const { return log.refresh(now); }
    std::optional<usage::SpendingCache> cache() const {
        const auto bytes = readFile(cacheFile());
        return bytes ? usage::decodeCache(*bytes) : std::nullopt;
    }
};

double claudeTotal(const Spending& s) { return s.total(Tool::claude, -inf, inf); }
double codexTotal(const Spending& s) { return s.total(Tool::codex, -inf, inf); }

}  // namespace

TEST(SpendingLog, NothingToReadWritesNothing) {
    Fixture f;
    {
        SpendingLog log(f.home.path(), f.data.path());
        EXPECT_TRUE(f.refresh(log).isEmpty());
    }
    EXPECT_FALSE(fs::exists(f.cacheFile()));
}

TEST(SpendingLog, ReadsOnlyWhatIsNew) {
    Fixture f;
    const std::string first = Claude{.id = "a", .time = f.now - 60}.line();
    f.write(f.claudeLog(), first);
    SpendingLog log(f.home.path(), f.data.path());
    EXPECT_DOUBLE_EQ(claudeTotal(f.refresh(log)), 5);

    // A line already read is not read again, even when its bytes change in place.
    const std::string changed = Claude{.id = "b", .time = f.now - 60}.line();
    ASSERT_EQ(changed.size(), first.size());
    f.write(f.claudeLog(), changed);
    f.append(f.claudeLog(), Claude{.id = "c", .time = f.now - 30}.line() + Claude{.id = "d", .time = f.now}.line());
    const auto grown = f.refresh(log);
    EXPECT_EQ(grown.items.size(), 3u);  // a, c, d
    EXPECT_DOUBLE_EQ(claudeTotal(grown), 15);

    // An unfinished last line is read once it ends.
    std::string pending = Claude{.id = "e", .time = f.now}.line();
    pending.pop_back();
    f.append(f.claudeLog(), pending);
    EXPECT_EQ(f.refresh(log).items.size(), 3u);
    EXPECT_EQ(f.refresh(log).items.size(), 3u);
    f.append(f.claudeLog(), "\n");
    EXPECT_EQ(f.refresh(log).items.size(), 4u);
}

TEST(SpendingLog, AShrunkClaudeLogIsReadFromTheStart) {
    Fixture f;
    const Claude withId{.id = "a", .time = f.now - 60};
    const Claude withoutId{.id = std::nullopt, .time = f.now - 50};
    f.write(f.claudeLog(), withId.line() + withoutId.line() + Claude{.id = "x", .time = f.now}.line());
    SpendingLog log(f.home.path(), f.data.path());
    EXPECT_EQ(f.refresh(log).items.size(), 3u);

    // Replaced by a shorter file holding two of the same lines: one copy of each, also of the
    // line without an id.
    f.write(f.claudeLog(), withId.line() + withoutId.line());
    const auto again = f.refresh(log);
    EXPECT_EQ(again.items.size(), 3u);
    EXPECT_DOUBLE_EQ(claudeTotal(again), 15);
}

TEST(SpendingLog, AGrownCodexLogIsReadWholeWithoutDoubling) {
    Fixture f;
    f.write(f.codexLog(), codexContext("gpt-6.2-astra", f.now) + codexCount(10, 0, 0, 100'000, f.now));
    SpendingLog log(f.home.path(), f.data.path());
    EXPECT_DOUBLE_EQ(codexTotal(f.refresh(log)), 4);
    f.append(f.codexLog(), codexCount(20, 0, 0, 100'000, f.now) + codexCount(20, 0, 0, 100'000, f.now));
    const auto grown = f.refresh(log);
    EXPECT_EQ(grown.items.size(), 2u);
    EXPECT_DOUBLE_EQ(codexTotal(grown), 8);
    EXPECT_EQ(grown.models, std::vector<std::string>{"gpt-6.2-astra"});
}

// Folders moved by the environment are where the logs are read; the home folder's are then not.
TEST(SpendingLog, ReadsTheFoldersTheEnvironmentNames) {
    Fixture f;
    testkit::TempDir elsewhere;
    f.write(f.claudeLog(), Claude{.id = "home", .time = f.now - 60}.line());
    f.write(f.codexLog(), codexContext("gpt-6.2-sol", f.now) + codexCount(10, 0, 0, 100'000, f.now));
    f.write(elsewhere / "altclaude/projects/-w-app/s.jsonl",
            Claude{.id = "a", .time = f.now - 60}.line() + Claude{.id = "b", .time = f.now - 30}.line());
    f.write(elsewhere / "altcodex/sessions/2026/01/02/rollout-1.jsonl",
            codexContext("gpt-6.3-astra", f.now) + codexCount(10, 0, 0, 100'000, f.now));
    const Environment environment{{"CLAUDE_CONFIG_DIR", (elsewhere / "altclaude").string()},
                                  {"CODEX_HOME", (elsewhere / "altcodex").string()}};
    SpendingLog log(SpendingLog::Logs::of(f.home.path(), environment), f.data.path());
    const auto spending = f.refresh(log);
    EXPECT_DOUBLE_EQ(claudeTotal(spending), 10);
    EXPECT_DOUBLE_EQ(codexTotal(spending), 4);
    EXPECT_EQ(spending.models, (std::vector<std::string>{"claude-opus-4-5", "gpt-6.3-astra"}));

    // Set to nothing or to a relative path, a variable moves nothing.
    const Environment unusable{{"CLAUDE_CONFIG_DIR", ""}, {"CODEX_HOME", "altcodex"}};
    const auto logs = SpendingLog::Logs::of(f.home.path(), unusable);
    EXPECT_EQ(logs.claude, f.home / ".claude/projects");
    EXPECT_EQ(logs.codex, f.home / ".codex/sessions");
}

TEST(SpendingLog, OldFilesAndEntriesAreLeftOut) {
    Fixture f;
    f.write(f.claudeLog("old.jsonl"), Claude{.id = "old", .time = f.now - 60}.line());
    Fixture::age(f.claudeLog("old.jsonl"), f.now - 32 * day);  // never opened, whatever it holds
    f.write(f.claudeLog("new.jsonl"), Claude{.id = "a", .time = f.now - 10 * day}.line() +
                                          Claude{.id = "b", .time = f.now - 40 * day}.line());
    f.write(f.home / ".claude/projects/notes.json", Claude{.id = "c", .time = f.now}.line());
    {
        SpendingLog log(f.home.path(), f.data.path());
        EXPECT_EQ(f.refresh(log).items.size(), 1u);
        // 25 days later the entry is pruned, and the pruning alone saves.
        EXPECT_TRUE(log.refresh(f.now + 25 * day).isEmpty());
    }
    const auto cache = f.cache();
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->keys.empty());
}

TEST(SpendingLog, TheSameKeyCountsOnceTheLaterWins) {
    Fixture f;
    // In two files: one entry, from whichever file was merged last.
    f.write(f.claudeLog("1.jsonl"), Claude{.time = f.now - 10}.line());
    f.write(f.claudeLog("2.jsonl"), Claude{.model = "claude-sonnet-4-5", .time = f.now - 5}.line());
    // In one file: the later line.
    f.write(f.claudeLog("3.jsonl"), Claude{.id = "dup", .model = "claude-opus-4-1", .time = f.now - 20}.line() +
                                        Claude{.id = "dup", .model = "claude-haiku-4-5", .time = f.now - 10}.line());
    SpendingLog log(f.home.path(), f.data.path());
    const auto spending = f.refresh(log);
    EXPECT_EQ(spending.items.size(), 2u);
    EXPECT_DOUBLE_EQ(spending.total(Tool::claude, -inf, inf, "haiku"), 1);
    EXPECT_DOUBLE_EQ(spending.total(Tool::claude, -inf, inf, "opus-4-1"), 0);
}

// Resuming, forking and sub-agents start a log of their own that replays the counts of the session
// they come from, with new times: each count is spent once, at the time it was first written.
TEST(SpendingLog, ACodexCountCopiedIntoAnotherLogCountsOnceAtItsFirstTime) {
    using sessionlogs::codexRecord;
    using sessionlogs::codexTotals;
    const double start = currentDate() - 3 * day;
    // Turns of 1,000,000 input and 100,000 output tokens on gpt-6.2-sol: 3 dollars each.
    const auto turns = [&](int from, int to, double at) {
        std::string lines = codexContext("gpt-6.2-sol", at);
        for (int n = from; n <= to; ++n) {
            lines += codexRecord(codexTotals(n * 1'000'000, n * 100'000), 1'000'000, 0, 100'000, at + n);
        }
        return lines;
    };
    const std::string parent = turns(1, 3, start);
    // Two of the three turns replayed an hour later, then a turn of its own.
    const std::string fork = turns(1, 2, start + 3600) +
                             codexRecord(codexTotals(3'000'000, 250'000), 1'000'000, 0, 50'000, start + 3700);
    // Another session whose turns are not those of the first.
    const std::string other =
        codexContext("gpt-6.2-sol", start) + codexRecord(codexTotals(1'000'000, 90'000), 1'000'000, 0, 90'000, start + 9) +
        codexRecord(codexTotals(2'000'000, 190'000), 1'000'000, 0, 100'000, start + 10);

    struct Case {
        const char* what;
        std::vector<std::string> logs;  // written one refresh after another
        double total, first, later;     // in all, before the fork, from the fork on
    };
    const Case cases[] = {
        {"the session alone", {parent}, 9, 9, 0},
        {"with its fork", {parent, fork}, 11.5, 9, 2.5},
        {"the fork read first", {fork, parent}, 11.5, 9, 2.5},
        {"and a session of its own", {parent, fork, other}, 11.5 + 2.9 + 3, 11.9 + 3, 2.5},
    };
    for (const auto& c : cases) {
        Fixture f;
        SpendingLog log(f.home.path(), f.data.path());
        Spending spending;
        for (std::size_t i = 0; i < c.logs.size(); ++i) {
            f.write(f.codexLog("rollout-" + std::to_string(i) + ".jsonl"), c.logs[i]);
            spending = f.refresh(log);
        }
        EXPECT_NEAR(codexTotal(spending), c.total, 1e-9) << c.what;
        EXPECT_NEAR(spending.total(Tool::codex, start, start + 3599), c.first, 1e-9) << c.what;
        EXPECT_NEAR(spending.total(Tool::codex, start + 3600, inf), c.later, 1e-9) << c.what;
    }
}

// A refresh with the clock weeks ahead prunes everything; back at the right time, the logs are read
// again, whether the same process refreshes or the next one starts from the cache.
TEST(SpendingLog, AClockThatWentAheadAndBackLosesNothing) {
    Fixture f;
    f.write(f.claudeLog(), Claude{.id = "a", .time = f.now - 2 * day}.line() + Claude{.id = "b", .time = f.now - 60}.line());
    f.write(f.codexLog(), codexContext("gpt-6.2-astra", f.now) + codexCount(10, 0, 0, 100'000, f.now - 60));
    Fixture::age(f.claudeLog(), f.now - 60);
    Fixture::age(f.codexLog(), f.now - 60);
    Spending cold;
    {
        testkit::TempDir elsewhere;
        SpendingLog fresh(f.home.path(), elsewhere.path());
        cold = f.refresh(fresh);
    }
    ASSERT_DOUBLE_EQ(claudeTotal(cold), 10);
    ASSERT_DOUBLE_EQ(codexTotal(cold), 4);

    for (const bool restart : {false, true}) {
        fs::remove(f.cacheFile());
        std::optional<SpendingLog> log(std::in_place, f.home.path(), f.data.path());
        EXPECT_EQ(f.refresh(*log).items.size(), 3u);
        EXPECT_TRUE(log->refresh(f.now + 40 * day).isEmpty());
        if (restart) log.emplace(f.home.path(), f.data.path());
        const auto back = f.refresh(*log);
        EXPECT_DOUBLE_EQ(claudeTotal(back), claudeTotal(cold)) << restart;
        EXPECT_DOUBLE_EQ(codexTotal(back), codexTotal(cold)) << restart;
        EXPECT_EQ(back.items.size(), cold.items.size()) << restart;
        // Then on as usual: nothing read twice.
        EXPECT_EQ(log->refresh(f.now + 300).items.size(), cold.items.size()) << restart;
    }

    // A week ahead, only the entry of two days ago is pruned: the same comes back.
    fs::remove(f.cacheFile());
    SpendingLog log(f.home.path(), f.data.path());
    f.refresh(log);
    EXPECT_EQ(log.refresh(f.now + 30 * day).items.size(), 2u);
    EXPECT_DOUBLE_EQ(claudeTotal(f.refresh(log)), claudeTotal(cold));
}

TEST(SpendingLog, TheCacheCarriesTheStateToTheNextRun) {
    Fixture f;
    f.write(f.claudeLog(), Claude{.id = "a", .time = f.now - 60}.line());
    f.write(f.codexLog(), codexContext("gpt-6.2-astra", f.now) + codexCount(10, 0, 0, 100'000, f.now));
    f.write(f.claudeLog("gone.jsonl"), Claude{.id = "g", .time = f.now - 60}.line());
    Spending before;
    {
        SpendingLog log(f.home.path(), f.data.path());
        before = f.refresh(log);
    }
    ASSERT_EQ(before.items.size(), 3u);
    auto cache = f.cache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->keys.size(), 3u);
    EXPECT_EQ(cache->offsets.size(), 3u);

    // A deleted log's offset stays in memory but leaves the file at the next save.
    fs::remove(f.claudeLog("gone.jsonl"));
    f.append(f.claudeLog(), Claude{.id = "b", .time = f.now}.line());
    {
        SpendingLog log(f.home.path(), f.data.path());
        const auto after = f.refresh(log);
        EXPECT_EQ(after.items.size(), 4u);  // loaded three, read one new line
        EXPECT_EQ(after.models, before.models);
    }
    cache = f.cache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->keys.size(), 4u);
    EXPECT_EQ(cache->offsets.size(), 2u);

    // A log of the size recorded is not opened: a line changed in place stays unseen.
    f.write(f.claudeLog(), Claude{.id = "a", .time = f.now - 60, .usage = {{"input_tokens", 2'000'000}}}.line() +
                               Claude{.id = "b", .time = f.now}.line());
    SpendingLog third(f.home.path(), f.data.path());
    const auto later = f.refresh(third);
    EXPECT_EQ(later.items.size(), 4u);
    EXPECT_DOUBLE_EQ(claudeTotal(later), 15);
}

TEST(SpendingLog, ABrokenCacheIsIgnoredAndRebuilt) {
    Fixture f;
    const std::string line = Claude{.id = "a", .time = f.now - 60}.line();
    f.write(f.claudeLog(), line);
    const std::pair<const char*, usage::SpendingCache> caches[] = {
        {"version 1", {1, {"claude-opus-4-5"}, {{f.claudeLog().string(), static_cast<std::int64_t>(line.size())}},
                       {7}, {{f.now, 0, 100}}}},
        {"a model out of range", {usage::cacheVersion, {"claude-opus-4-5"},
                                  {{f.claudeLog().string(), static_cast<std::int64_t>(line.size())}},
                                  {7}, {{f.now, 1, 100}}}},
    };
    for (const auto& [what, cache] : caches) {
        ASSERT_TRUE(writeFileAtomically(
            f.cacheFile(),
            usage::encodeCache(cache)->view()));
        {
            SpendingLog log(f.home.path(), f.data.path());
            const auto spending = f.refresh(log);
            EXPECT_EQ(spending.items.size(), 1u) << what;  // the log read again from the start
            EXPECT_DOUBLE_EQ(claudeTotal(spending), 5) << what;
        }
        EXPECT_TRUE(usage::isValid(*f.cache())) << what;
    }
    f.write(f.cacheFile(), "not a property list");
    SpendingLog log(f.home.path(), f.data.path());
    EXPECT_EQ(f.refresh(log).items.size(), 1u);
}

TEST(SpendingLog, OverlappingRefreshesCountEachEntryOnce) {
    Fixture f;
    std::string lines;
    for (int i = 0; i < 2000; ++i) {
        lines += Claude{.id = std::nullopt, .time = f.now - i}.line();  // keyed by their bytes
    }
    f.write(f.claudeLog(), lines);
    SpendingLog log(f.home.path(), f.data.path());
    Spending a, b;
    std::thread other([&] { a = f.refresh(log); });
    b = f.refresh(log);
    other.join();
    EXPECT_EQ(a.items.size(), 2000u);
    EXPECT_EQ(b.items.size(), 2000u);
}

// A process that may start no thread reads its logs and saves the cache on the calling thread.
TEST(SpendingLog, ARefreshWithoutThreadsStillReadsAndSaves) {
    Fixture f;
    for (const char* name : {"a.jsonl", "b.jsonl", "c.jsonl"}) {
        f.write(f.claudeLog(name), Claude{.id = name, .time = f.now - 60}.line());
    }
    const auto check = testkit::runUnprivileged(
        [&] {
            SpendingLog log(f.home.path(), f.data.path());
            if (claudeTotal(f.refresh(log)) != 15) return 2;
            const auto saved = f.cache();  // before the log goes: saved already, not on its way
            return saved && saved->keys.size() == 3 ? 0 : 3;
        },
        {f.home.path(), f.data.path()}, true);
    if (!check.code) GTEST_SKIP() << check.why;
    EXPECT_EQ(*check.code, 0) << "2: the logs were not read; 3: the cache was not saved";
}
