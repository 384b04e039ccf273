/*
 * Tests `concurrentMap`, which calls a function on each item of a list with at most a given number
 * of calls running at once and returns the results in input order. The cases check an empty list,
 * a list shorter than the limit running all at once, a peak that never passes the limit, nested
 * maps that finish, an exception rethrown only after the other calls end, the caller's stop token
 * seen by each call, and a process barred from starting threads doing every item itself.
 */
#include "corvale/concurrent_map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "unprivileged.h"

using namespace corvale;
using namespace std::chrono_literals;

TEST(ConcurrentMap, EmptyListStartsNothing) {
    int calls = 0;
    const auto r = concurrentMap(std::vector<int>{}, 4, [&](int) { return ++calls; });
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(calls, 0);
}

TEST(ConcurrentMap, FewerItemsThanTheLimitAllRunAtOnce) {
    std::mutex lock;
    std::condition_variable cv;
    int started = 0;
    const auto r = concurrentMap(std::vector<int>{1, 2, 3}, 6, [&](int x) {
        std::unique_lock l(lock);
        ++started;
        cv.notify_all();
        // Each waits for all three: only possible when they run at the same time.
        return cv.wait_for(l, 5s, [&] { return started == 3; }) ? x : -1;
    });
    EXPECT_EQ(r, (std::vector<int>{1, 2, 3}));
}

TEST(ConcurrentMap, ResultsInInputOrderAndNeverMoreThanTheLimit) {
    std::atomic<int> running{0}, peak{0};
    std::vector<int> items(20);
    for (int i = 0; i < 20; ++i) items[i] = i;
    const auto r = concurrentMap(items, 3, [&](int x) -> std::optional<int> {
        const int now = ++running;
        // Raises `peak` to `now` unless another call has already set it higher; a failed exchange
        // reloads `seen` and tries again.
        for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        // Item 0 sleeps 20 ms and item 19 sleeps 1 ms, so results finish out of order and must
        // still be placed by index.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 - x));  // later items finish first
        --running;
        if (x % 5 == 0) return std::nullopt;
        return x * 10;
    });
    ASSERT_EQ(r.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(r[i], i % 5 == 0 ? std::nullopt : std::optional<int>(i * 10));
    EXPECT_LE(peak.load(), 3);
    // A peak of at least 2 shows calls really overlapped.
    EXPECT_GE(peak.load(), 2);
}

// Eight outer calls each start eight inner ones at the same limit; the test only ends if the inner
// maps can finish while every outer call is busy waiting.
TEST(ConcurrentMap, NestedMapsDoNotStarve) {
    std::vector<int> outer(8, 1);
    const auto r = concurrentMap(outer, 8, [](int) {
        const auto inner = concurrentMap(std::vector<int>(8, 1), 8, [](int x) {
            std::this_thread::sleep_for(5ms);
            return x;
        });
        return static_cast<int>(inner.size());
    });
    EXPECT_EQ(r, std::vector<int>(8, 8));
}

TEST(ConcurrentMap, FailuresAreRethrownAfterEveryCallEnded) {
    std::atomic<int> finished{0};
    EXPECT_THROW(concurrentMap(std::vector<int>{0, 1, 2, 3}, 2,
                               [&](int x) {
                                   if (x == 1) throw std::runtime_error("bad");
                                   std::this_thread::sleep_for(10ms);
                                   return ++finished;
                               }),
                 std::runtime_error);
    // Item 1 throws, yet items 0, 2 and 3 all run to the end before the exception reaches the
    // caller.
    EXPECT_EQ(finished.load(), 3);
}

TEST(ConcurrentMap, CallsSeeTheCallersStopToken) {
    std::stop_source source;
    source.request_stop();
    CancelScope scope(source.get_token());
    // The stop is requested before the map starts, and every call, on whatever thread, still
    // reports it.
    const auto r = concurrentMap(std::vector<int>{1, 2, 3}, 2, [](int) { return stopRequested(); });
    EXPECT_EQ(r, (std::vector<bool>{true, true, true}));
}

// A process that may start no thread still gets every result, on the calling thread.
TEST(ConcurrentMap, WithoutThreadsTheCallerDoesEveryItem) {
    const auto check = testkit::runUnprivileged(
        [] {
            const auto caller = std::this_thread::get_id();
            const auto r = concurrentMap(std::vector<int>{1, 2, 3, 4, 5}, 4, [&](int x) {
                return std::this_thread::get_id() == caller ? x * 10 : -1;
            });
            return r == std::vector<int>{10, 20, 30, 40, 50} ? 0 : 1;
        },
        {}, true);
    // An empty code means the unprivileged run couldn't be made here, so the test is skipped.
    if (!check.code) GTEST_SKIP() << check.why;
    EXPECT_EQ(*check.code, 0);
}
