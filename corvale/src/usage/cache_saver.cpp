/*
 * Saves an encoded state to a file on a worker thread that the first request starts, or on the
 * caller's thread when no thread can start. A request sets a flag, and run clears that flag before
 * it saves, so any requests made during a save lead to one more save. The `writing_` mutex keeps
 * saves from overlapping.
 */
#include "usage/cache_saver.h"

#include <system_error>

#include "corvale/files.h"

namespace corvale::usage {

CacheSaver::~CacheSaver() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CacheSaver::request() {
    {
        const std::lock_guard guard(lock_);
        requested_ = true;
        try {
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            wake_.notify_all();
            return;
        } catch (const std::system_error&) {
            requested_ = false;
        }
    }
    save();
}

void CacheSaver::save() {
    const std::lock_guard guard(writing_);
    // Failures are silent: the state lives on in memory and the next save tries again.
    if (const auto bytes = encode_()) writeFileAtomically(file_, bytes->view());
}

void CacheSaver::run() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [this] { return requested_ || stopping_; });
        // This is checked before `stopping_`, so a pending request is still saved before the
        // thread exits.
        if (!requested_) return;
        requested_ = false;
        guard.unlock();
        save();
        guard.lock();
    }
}

}  // namespace corvale::usage
