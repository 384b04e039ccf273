#include "model/tasks.h"

namespace brindlecap {

Tasks::Tasks(QObject* context, std::shared_ptr<Clock> clock, int threads)
    : context_(context), clock_(std::move(clock)) {
    pool_.setMaxThreadCount(threads);
}

Tasks::~Tasks() {
    pool_.waitForDone();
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

void Tasks::resumeLater(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        context_,
        [pending = pending_, handle] {
            --*pending;
            handle.resume();
        },
        Qt::QueuedConnection);
}

}  // namespace brindlecap
