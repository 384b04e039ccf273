#include "model/tasks.h"

#include <QThread>
#include <chrono>
#include <utility>

namespace brindlecap {

Tasks::Tasks(QObject* context, std::shared_ptr<Clock> clock, int threads)
    : context_(context), clock_(std::move(clock)) {
    pool_.setMaxThreadCount(threads);
}

Tasks::~Tasks() {
    ending_ = true;
    pool_.waitForDone();
    // Their wake-ups will never come (or come to nothing): each unwinds from its co_await now.
    for (auto& [raw, waiting] : std::exchange(suspended_, {})) {
        waiting->resumed = waiting->ended = true;
        waiting->handle.resume();
    }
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
