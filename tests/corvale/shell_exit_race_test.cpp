// Many short tools ending just as the runner looks at them: none may wait out its time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "corvale/shell.h"

using namespace corvale;

// Eight threads run the tool 150 times each, 1,200 runs in all. Any run that lasts over half the
// 60-second time-out, that is over 30 seconds, is counted as slow. A tool that ends at once must
// never get near that.
TEST(ShellExitRace, AToolThatEndsIsNeverWaitedForUntilItsTimeOut) {
    constexpr double timeout = 60;
    std::atomic<int> slow{0};
    std::atomic<int> failed{0};
    {
        // The jthreads join when this block ends, so both counters are final before the checks
        // below read them.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 150; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    const auto result = Shell::run("true", {}, timeout);
                    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                    if (took.count() > timeout / 2) ++slow;
                    if (!result.ok()) ++failed;
                }
            });
        }
    }
    EXPECT_EQ(slow, 0);
    EXPECT_EQ(failed, 0);
}
