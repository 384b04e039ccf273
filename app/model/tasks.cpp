#include "model/tasks.h"

#include <QThread>
#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace brindlecap {

Tasks::Tasks(QObject* context, std::shared_ptr<Clock> clock, int threads)
    : context_(context), clock_(std::move(clock)), threads_(std::max(threads, 1)) {}

Tasks::~Tasks() {
    ending_ = true;
    {
        std::unique_lock guard(jobsLock_);
        jobsDone_.wait(guard, [&] { return running_ == 0; });
    }
    // Their wake-ups will never come (or come to nothing): each unwinds from its co_await now.
    for (auto& [raw, waiting] : std::exchange(suspended_, {})) {
        waiting->resumed = waiting->ended = true;
        waiting->handle.resume();
    }
}

bool Tasks::run(std::function<void()> job) {
    {
        const std::lock_guard guard(jobsLock_);
        if (running_ >= threads_) {
            queued_.push_back(std::move(job));
            return true;
        }
        ++running_;
    }
    try {
        std::thread([this, job = std::move(job)]() mutable { work(std::move(job)); }).detach();
        return true;
    } catch (const std::system_error&) {
        const std::lock_guard guard(jobsLock_);
        --running_;
        jobsDone_.notify_all();
        return false;
    }
}

void Tasks::work(std::function<void()> job) {
    while (true) {
        job();
        const std::lock_guard guard(jobsLock_);
        if (queued_.empty()) {
            job = nullptr;  // what it holds goes before the tasks may
            --running_;
            jobsDone_.notify_all();  // under the lock: the tasks may end once it is let go
            return;
        }
        job = std::move(queued_.front());
        queued_.pop_front();
    }
}

bool Tasks::refused(const std::exception_ptr& error) {
    if (!refused_ || !corvale::isThreadRefusal(error)) return false;
    if (!std::exchange(toldRefused_, true)) refused_();
    return true;
}

void Tasks::post(std::function<void()> work) {
    ++*pending_;
    QMetaObject::invokeMethod(
        context_,
        [pending = pending_, work = std::move(work)] {
            --*pending;
            work();
        },
        Qt::QueuedConnection);
}

bool Tasks::postAndWait(std::function<void()> work) {
    struct Call {
        std::mutex lock;
        std::condition_variable done;
        bool ran = false;
    };
    if (QThread::currentThread() == context_->thread()) {  // already there: waiting would hang
        work();
        return true;
    }
    const auto call = std::make_shared<Call>();
    post([call, work = std::move(work)] {
        work();
        const std::lock_guard guard(call->lock);
        call->ran = true;
        call->done.notify_all();
    });
    // The context's thread may be the one ending the tasks (waiting for this very thread), so
    // the wait looks at `ending_` now and then instead of waiting for a turn that never comes.
    std::unique_lock guard(call->lock);
    while (!call->done.wait_for(guard, std::chrono::milliseconds(10), [&] { return call->ran; })) {
        if (ending_) return false;
    }
    return true;
}

std::shared_ptr<Tasks::Waiting> Tasks::suspend(std::coroutine_handle<> handle) {
    auto waiting = std::make_shared<Waiting>(Waiting{this, handle});
    suspended_.emplace(waiting.get(), waiting);
    return waiting;
}

void Tasks::Waiting::resume() {
    if (std::exchange(resumed, true)) return;
    tasks->suspended_.erase(this);  // the caller holds this too
    handle.resume();
}

void Tasks::resumeLater(std::shared_ptr<Waiting> waiting) {
    QMetaObject::invokeMethod(
        context_,
        [pending = pending_, waiting = std::move(waiting)] {
            --*pending;
            waiting->resume();
        },
        Qt::QueuedConnection);
}

}  // namespace brindlecap
