#pragma once

// How the model's work is scheduled: the next turn of the event loop, off-thread work on threads of
// the model's own, and sleeps on the injected clock, each as an awaitable for QCoro coroutines.
//
// Every resumption happens on the context's (GUI) thread and only while the tasks live. When they
// end, each coroutine still suspended here is resumed once more, to unwind: its co_await throws
// `Tasks::Ended`, nothing after it runs, and the frames of it and of the coroutines awaiting it
// are freed. So no coroutine catches everything (`catch (...)`) around a co_await.

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "corvale/threads.h"
#include "model/clock.h"

namespace brindlecap {

class Tasks {
public:
    // What a co_await throws once the tasks are ending (see above); not a std::exception, so that
    // a handler for those lets it through.
    struct Ended {};

    // The context owns the tasks (they end before it does); its thread runs every resumption.
    // `threads`: how many jobs run at once, each on a thread of its own, the rest waiting in turn;
    // generous, since the work blocks (tools with time-outs, a scan's stream, a stop that waits
    // for processes) and no job may wait behind another.
    Tasks(QObject* context, std::shared_ptr<Clock> clock, int threads);
    // Waits for the jobs to end, then unwinds the coroutines still suspended here.
    ~Tasks();
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;

    Clock& clock() const { return *clock_; }

    // Runs `work` on the context's thread on a later turn of the event loop, in the order posted,
    // unless the context is gone by then. Callable from any thread.
    void post(std::function<void()> work);

    // From a job thread: runs `work` on the context's thread and blocks until it has run, so that
    // what it sets reaches the model before the caller goes on (a progress report before the
    // item it announces is touched). False, without running it, once the tasks are ending. On
    // the context's thread it runs `work` at once.
    bool postAndWait(std::function<void()> work);

    // Starts a coroutine on the next turn; nobody keeps it (`start` returns a QCoro::Task<>).
    template <class F>
    void spawn(F start) {
        post([start = std::move(start)]() mutable { (void)start(); });
    }

    // Posted work and off-thread jobs that have not come back yet. Tests settle on zero.
    int pending() const { return pending_->load(); }

    // Called on the context's thread, once, when a job could not run or could not go on because
    // the system refused a thread (corvale::isThreadRefusal); the coroutine awaiting it then
    // unwinds as at the end. Without it, the awaiting coroutine gets the error.
    void onThreadRefused(std::function<void()> refused) { refused_ = std::move(refused); }

    // auto job = [inputs] { return blockingWork(inputs); }; co_await tasks.offMain(std::move(job));
    // (never a lambda expression inside the co_await: GCC 12 destroys that closure twice). Runs the
    // work off the context's thread and resumes on it with its result (or its exception). The work
    // must not touch the model: give it copies and thread-safe services.
    template <class F>
    auto offMain(F work);

    // Starts the work off the context's thread at once and returns a task to co_await later, so
    // that several jobs run side by side:
    // auto a = tasks.start(f); auto b = tasks.start(g); co_await a; ...
    template <class F>
    QCoro::Task<std::invoke_result_t<F&>> start(F work) {
        co_return co_await offMain(std::move(work));
    }

    // co_await tasks.sleep(seconds): resumes after that many seconds of the continuous clock.
    auto sleep(double seconds);

    // co_await tasks.whenCalled<T>([](std::function<void(T)> done) { ... }): hands `start` a
    // callback and resumes with the value it is first called with, on the context's thread (the
    // callback must be called there; it may be called before `start` returns).
    template <class T, class F>
    auto whenCalled(F start);

private:
    template <class R>
    class OffMain;
    class Sleep;
    template <class T>
    class WhenCalled;

    // A coroutine suspended on one of the awaiters below, resumed once: by what it waits for, or
    // `ended` by the end of the tasks. Whoever may resume it holds it; after the end, `resumed` is
    // set and `tasks` never touched again.
    struct Waiting {
        Tasks* tasks;
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool ended = false;
        // On the context's thread.
        void resume();
    };
    // Notes a coroutine as suspended until resumed.
    std::shared_ptr<Waiting> suspend(std::coroutine_handle<> handle);
    // Resumes the waiting coroutine on the context's thread and ends its count as pending.
    void resumeLater(std::shared_ptr<Waiting> waiting);
    // Runs `job` off the context's thread; false when the system refuses the thread it needs.
    bool run(std::function<void()> job);
    // A job thread's loop: the job, then those waiting in turn.
    void work(std::function<void()> job);
    // Whether `error` is a refused thread that `refused_` has been told of.
    bool refused(const std::exception_ptr& error);

    QObject* context_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
    // Set before the jobs are waited for: postAndWait gives up, and nothing suspends any more.
    std::atomic<bool> ending_{false};
    std::unordered_map<Waiting*, std::shared_ptr<Waiting>> suspended_;  // the context's thread's
    std::function<void()> refused_;
    bool toldRefused_ = false;

    // Shared with the job threads.
    std::mutex jobsLock_;
    std::condition_variable jobsDone_;
    int threads_;      // at most this many job threads
    int running_ = 0;  // job threads
    std::deque<std::function<void()>> queued_;
};

template <class R>
class Tasks::OffMain {
public:
    OffMain(Tasks& tasks, std::function<R()> work) : tasks_(tasks), work_(std::move(work)) {}

    bool await_ready() const noexcept { return tasks_.ending_; }
    void await_suspend(std::coroutine_handle<> handle) {
        ++*tasks_.pending_;
        waiting_ = tasks_.suspend(handle);
        const bool started = tasks_.run([this, waiting = waiting_] {
            try {
                if constexpr (std::is_void_v<R>)
                    work_();
                else
                    result_.emplace(work_());
            } catch (...) {
                error_ = std::current_exception();
            }
            tasks_.resumeLater(waiting);  // the last use of this awaiter here
        });
        if (!started) {
            error_ = std::make_exception_ptr(corvale::ThreadRefused());
            tasks_.resumeLater(waiting_);
        }
    }
    R await_resume() {
        if (!waiting_ || waiting_->ended) throw Ended{};
        if (error_ && tasks_.refused(error_)) throw Ended{};
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<R>) return std::move(*result_);
    }

private:
    struct Empty {};
    Tasks& tasks_;
    std::shared_ptr<Waiting> waiting_;
    std::function<R()> work_;
    std::conditional_t<std::is_void_v<R>, Empty, std::optional<R>> result_;
    std::exception_ptr error_;
};

class Tasks::Sleep {
public:
    Sleep(Tasks& tasks, double seconds) : tasks_(tasks), seconds_(seconds) {}
    bool await_ready() const noexcept { return tasks_.ending_; }
    void await_suspend(std::coroutine_handle<> handle) {
        waiting_ = tasks_.suspend(handle);
        tasks_.clock_->after(seconds_, tasks_.context_,
                             [waiting = waiting_] { waiting->resume(); });
    }
    void await_resume() const {
        if (!waiting_ || waiting_->ended) throw Ended{};
    }

private:
    Tasks& tasks_;
    double seconds_;
    std::shared_ptr<Waiting> waiting_;
};

template <class T>
class Tasks::WhenCalled {
public:
    WhenCalled(Tasks& tasks, std::function<void(std::function<void(T)>)> start)
        : tasks_(tasks), start_(std::move(start)), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return tasks_.ending_; }
    bool await_suspend(std::coroutine_handle<> handle) {
        start_([state = state_](T value) {
            if (state->value) return;  // only the first call counts
            state->value.emplace(std::move(value));
            if (state->waiting) state->waiting->resume();
        });
        if (state_->value) return false;  // called already: go on without suspending
        state_->waiting = tasks_.suspend(handle);
        return true;
    }
    T await_resume() {
        if (!state_->value) throw Ended{};
        return std::move(*state_->value);
    }

private:
    struct State {
        std::shared_ptr<Waiting> waiting;  // once suspended
        std::optional<T> value;
    };
    Tasks& tasks_;
    std::function<void(std::function<void(T)>)> start_;
    std::shared_ptr<State> state_;
};

template <class F>
auto Tasks::offMain(F work) {
    using R = std::invoke_result_t<F&>;
    return OffMain<R>(*this, std::function<R()>(std::move(work)));
}

inline auto Tasks::sleep(double seconds) {
    return Sleep(*this, seconds);
}

template <class T, class F>
auto Tasks::whenCalled(F start) {
    return WhenCalled<T>(*this, std::function<void(std::function<void(T)>)>(std::move(start)));
}

}  // namespace brindlecap
