/*
 * Tests for Tasks, which runs work on a thread pool and resumes the awaiting coroutine on its
 * context's thread. It also sleeps on a Clock, resumes on the first value of a callback, and posts
 * work to the context's thread, optionally waiting for it. The fixture drives it by turning the Qt
 * event loop until pending() is zero, while the fake clock wakes sleepers as it is advanced.
 * Destroying Tasks with its context waits for the pool and frees every suspended coroutine frame
 * without resuming it. SystemClock is checked on real time at the end.
 */
#include "model/tasks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include "kit/fakes.h"
#include "model/clock.h"

using namespace brindlecap;
using namespace std::chrono_literals;

namespace {

// The third constructor argument is the pool's thread count. The context is declared before tasks,
// so it is built first and destroyed after tasks.
struct Fixture {
    std::shared_ptr<testkit::FakeClock> clock = std::make_shared<testkit::FakeClock>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    Tasks tasks{context.get(), clock, 4};

    // msleep gives pool threads time to finish. One more turn after pending reaches zero handles
    // anything queued by the last job.
    void settle() {
        while (tasks.pending() > 0) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
    }
};

// Coroutines are free functions with their inputs by value, never capturing lambdas.
QCoro::Task<> computeOff(Tasks* tasks, QThread* gui, int* result, bool* onGui, bool* ranOff) {
    *result = co_await tasks->offMain([gui, ranOff] {
        *ranOff = QThread::currentThread() != gui;
        // The test expects 42, and ranOff shows the lambda ran on a thread other than the test's.
        return 6 * 7;
    });
    *onGui = QThread::currentThread() == gui;
}

QCoro::Task<> failOff(Tasks* tasks, std::string* caught) {
    try {
        // The work's exception is thrown again at the co_await, so an ordinary try/catch in the
        // coroutine sees it.
        co_await tasks->offMain([]() -> int { throw std::runtime_error("no answer"); });
    } catch (const std::runtime_error& error) {
        *caught = error.what();
    }
}

QCoro::Task<> refusedOff(Tasks* tasks, int* after) {
    // ThreadRefused does not come back as an exception. The coroutine unwinds, and the increment
    // after it never runs.
    co_await tasks->offMain([] { throw corvale::ThreadRefused(); });
    ++*after;
}

QCoro::Task<> countOff(Tasks* tasks, std::atomic<int>* ran) {
    co_await tasks->offMain([ran] { ++*ran; });
}

QCoro::Task<> sleepThen(Tasks* tasks, double seconds, std::vector<std::pair<int, double>>* log,
                        int id) {
    co_await tasks->sleep(seconds);
    // Logs the fake clock's uptime at wake-up, which shows the deadline each sleep met.
    log->emplace_back(id, tasks->clock().uptime());
}

QCoro::Task<> awaitCallback(Tasks* tasks, std::function<void(std::function<void(int)>)> start,
                            int* got) {
    *got = co_await tasks->whenCalled<int>(std::move(start));
}

}  // namespace

TEST(Tasks, OffMainWorkRunsOnThePoolAndResumesOnTheGuiThread) {
    Fixture f;
    int result = 0;
    bool onGui = false, ranOff = false;
    computeOff(&f.tasks, QThread::currentThread(), &result, &onGui, &ranOff);
    // The call returns at the first co_await. The result arrives only once settle delivers the
    // resumption, and pending() counts the job until then.
    EXPECT_EQ(result, 0) << "the coroutine waits for the pool";
    EXPECT_EQ(f.tasks.pending(), 1);
    f.settle();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ranOff);
    EXPECT_TRUE(onGui);
    EXPECT_EQ(f.tasks.pending(), 0);
}

QCoro::Task<> bothAtOnce(Tasks* tasks, testkit::Gate* first, testkit::Gate* second,
                         std::vector<int>* got) {
    // Each job waits until the other has started: only jobs that run side by side finish.
    auto a = tasks->start([first, second] {
        first->open();
        second->pass();
        return 1;
    });
    // Both jobs are started before either is awaited, so start() must launch at once. A lazy start
    // would leave `a` waiting forever at second.pass().
    auto b = tasks->start([first, second] {
        second->open();
        first->pass();
        return 2;
    });
    // Awaiting in this order yields 1 then 2, whichever job finishes first.
    got->push_back(co_await a);
    got->push_back(co_await b);
    co_await tasks->start([got] { got->push_back(3); });  // work without a result
}

TEST(Tasks, StartedJobsRunSideBySide) {
    Fixture f;
    testkit::Gate first, second;
    std::vector<int> got;
    bothAtOnce(&f.tasks, &first, &second, &got);
    f.settle();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(Tasks, AnExceptionOfTheWorkReachesTheAwaitingCoroutine) {
    Fixture f;
    std::string caught;
    failOff(&f.tasks, &caught);
    f.settle();
    EXPECT_EQ(caught, "no answer");
}

// Work that the system gave no thread (there, or for what it started) cannot be done: the tasks say
// so once, and each coroutine awaiting such work unwinds.
TEST(Tasks, WorkRefusedAThreadIsToldOnceAndEndsItsCoroutines) {
    Fixture f;
    int told = 0, after = 0;
    // Two coroutines are refused, but the handler runs once. Neither coroutine goes on past its
    // co_await.
    f.tasks.onThreadRefused([&] { ++told; });
    refusedOff(&f.tasks, &after);
    refusedOff(&f.tasks, &after);
    f.settle();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(after, 0);
}

TEST(Tasks, MoreJobsThanThreadsRunInTurn) {
    Fixture f;  // four threads
    std::atomic<int> ran = 0;
    // Forty jobs on four threads: the surplus waits in the queue, and settle runs until every one
    // has counted.
    for (int i = 0; i < 40; ++i) countOff(&f.tasks, &ran);
    f.settle();
    EXPECT_EQ(ran, 40);
}

TEST(Tasks, SleepsWakeAtTheirDeadlinesOnFakeTime) {
    Fixture f;
    std::vector<std::pair<int, double>> log;
    // Trace: #1 is due at 30. At uptime 10, #2 is due at 15. Advancing to 29.999 wakes #2 at
    // exactly 15.0, so the fake clock stops at each deadline. The last 1 ms wakes #1 at 30.0, all
    // without turning the event loop.
    sleepThen(&f.tasks, 30, &log, 1);
    f.clock->advance(10s);
    sleepThen(&f.tasks, 5, &log, 2);
    f.clock->advance(19'999ms);
    EXPECT_EQ(log, (std::vector<std::pair<int, double>>{{2, 15.0}}));
    f.clock->advance(1ms);
    EXPECT_EQ(log, (std::vector<std::pair<int, double>>{{2, 15.0}, {1, 30.0}}));
    EXPECT_EQ(f.clock->sleepers(), 0u);
}

// Each holds `held` in its frame while it awaits, and notes when it goes on after that.
QCoro::Task<> sleeping(Tasks* tasks, [[maybe_unused]] std::shared_ptr<int> held, bool* wentOn) {
    // The by-value shared_ptr lives in the frame, so its use count tells how many frames still
    // exist.
    co_await tasks->sleep(1);
    *wentOn = true;
}

// The same one coroutine further down, as a periodic task awaits its step.
QCoro::Task<> sleepingBelow(Tasks* tasks, std::shared_ptr<int> held, bool* wentOn) {
    co_await sleeping(tasks, held, wentOn);
    *wentOn = true;
}

QCoro::Task<> working(Tasks* tasks, [[maybe_unused]] std::shared_ptr<int> held, bool* ranOff,
                      bool* wentOn) {
    auto work = [ranOff] { *ranOff = true; };
    co_await tasks->offMain(std::move(work));
    *wentOn = true;
}

QCoro::Task<> answered(Tasks* tasks, [[maybe_unused]] std::shared_ptr<int> held,
                       std::function<void(int)>* answer, bool* wentOn) {
    auto ask = [answer](std::function<void(int)> done) { *answer = std::move(done); };
    co_await tasks->whenCalled<int>(std::move(ask));
    *wentOn = true;
}

// Suspended here are a sleep, a sleep nested one frame deeper (two frames), pool work and a
// callback wait. That is five frames holding `held` besides the local.
TEST(Tasks, TheEndUnwindsWhatIsStillSuspendedAndFreesItsFrames) {
    // As in the model: the context owns its tasks, whose end waits for the pool.
    struct Owner : QObject {
        Tasks tasks;
        explicit Owner(std::shared_ptr<Clock> clock) : tasks(this, std::move(clock), 4) {}
    };
    auto clock = std::make_shared<testkit::FakeClock>();
    auto owner = std::make_unique<Owner>(clock);
    Tasks& tasks = owner->tasks;
    const auto held = std::make_shared<int>(0);
    bool wentOn = false, ranOff = false;
    std::function<void(int)> answer;
    sleeping(&tasks, held, &wentOn);
    sleepingBelow(&tasks, held, &wentOn);
    working(&tasks, held, &ranOff, &wentOn);
    answered(&tasks, held, &answer, &wentOn);
    EXPECT_GT(held.use_count(), 4);

    // Destroying the owner destroys its Tasks. That waits for the pool, so the work finishes, and
    // then frees all five frames.
    owner.reset();
    EXPECT_EQ(held.use_count(), 1) << "every frame is freed";
    EXPECT_TRUE(ranOff) << "the work itself ran to its end";
    // The saved callback, a passed sleep deadline and a turn of the loop must resume nothing once
    // the tasks have ended.
    answer(5);
    clock->advance(2s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(wentOn) << "nothing after a co_await runs";
}

TEST(Tasks, WhenCalledResumesWithTheFirstValueEvenWhenGivenAtOnce) {
    Fixture f;
    int got = 0;
    awaitCallback(
        &f.tasks, [](std::function<void(int)> done) { done(5); }, &got);
    EXPECT_EQ(got, 5);

    std::function<void(int)> later;
    awaitCallback(
        &f.tasks, [&](std::function<void(int)> done) { later = done; }, &got);
    EXPECT_EQ(got, 5);
    // A later call resumes at once, without a turn of the event loop. Any call after the first is
    // ignored.
    later(9);
    EXPECT_EQ(got, 9);
    later(11);
    EXPECT_EQ(got, 9) << "only the first call counts";
}

TEST(Tasks, PostedWorkRunsOnALaterTurnInOrder) {
    Fixture f;
    std::vector<int> order;
    f.tasks.post([&] { order.push_back(1); });
    // Posts from another thread are queued behind the earlier one. The join makes the posting
    // order 1 then 2.
    std::thread([&] { f.tasks.post([&] { order.push_back(2); }); }).join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(f.tasks.pending(), 2);
    f.settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A pool job that reports to the context's thread and notes what it saw when the report returned.
QCoro::Task<> reportFromPool(Tasks* tasks, std::atomic<int>* shown, std::atomic<int>* seen,
                             std::atomic<int>* answer) {
    // Runs on a pool thread. It blocks in postAndWait until the report has run on the context's
    // thread, then reads what the report wrote.
    auto job = [tasks, shown, seen, answer] {
        *answer = tasks->postAndWait([shown] { *shown = 1; }) ? 1 : 0;
        *seen = shown->load();
    };
    co_await tasks->offMain(std::move(job));
}

TEST(Tasks, PostAndWaitReturnsOnceTheWorkRanOnTheContextsThread) {
    Fixture f;
    std::atomic<int> shown = 0, seen = -1, answer = -1;
    reportFromPool(&f.tasks, &shown, &seen, &answer);
    f.settle();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(seen, 1) << "the caller went on only after the work ran";

    bool ranHere = false;
    // Called on the context's thread itself, the work runs at once and true is returned, with no
    // turn of the loop.
    EXPECT_TRUE(f.tasks.postAndWait([&] { ranHere = true; })) << "on the context's thread";
    EXPECT_TRUE(ranHere);
}

TEST(Tasks, PostAndWaitGivesUpWhenTheTasksEnd) {
    struct Owner : QObject {
        Tasks tasks;
        explicit Owner(std::shared_ptr<Clock> clock) : tasks(this, std::move(clock), 2) {}
    };
    auto owner = std::make_unique<Owner>(std::make_shared<testkit::FakeClock>());
    std::atomic<int> shown = 0, seen = -1, answer = -1;
    reportFromPool(&owner->tasks, &shown, &seen, &answer);
    // The job waits for its report; the loop is never turned, so the report never runs.
    while (owner->tasks.pending() < 2) QThread::msleep(1);
    owner.reset();  // the wait must not hold the end up
    // postAndWait returned false when the tasks ended, and the report never ran.
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(shown, 0);
}

TEST(SystemClock, WakesOnTheBootClockAndNotForADeadContext) {
    SystemClock clock;
    const double before = clock.uptime();
    bool woke = false, deadWoke = false;
    auto context = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    // The callback for a context destroyed before it was due is dropped. The live one fires once
    // waitUntil has run for long enough.
    clock.after(0.001, context.get(), [&] { woke = true; });
    clock.after(0, gone.get(), [&] { deadWoke = true; });
    gone.reset();
    ASSERT_TRUE(testkit::waitUntil([&] { return woke; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(deadWoke);
    EXPECT_GE(clock.uptime(), before);
    // now() is checked only against corvale::currentDate within 5 s; uptime() must not have gone
    // backward.
    EXPECT_NEAR(clock.now(), corvale::currentDate(), 5);
}
