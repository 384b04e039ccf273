#include "disk/helper_pool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

namespace corvale::detail {
namespace {

constexpr auto idleLife = std::chrono::seconds(10);

}  // namespace

HelperPool& HelperPool::shared() {
    // Never destroyed: helper threads may still wait on it while the process exits.
    static HelperPool* const pool = new HelperPool;
    return *pool;
}

HelperPool::HelperPool() {
    // The lock is held across fork, so the child's copy is consistent; the child has none of the
    // threads, so it starts empty.
    ::pthread_atfork([] { shared().lock_.lock(); }, [] { shared().lock_.unlock(); },
                     [] {
                         HelperPool& pool = shared();
                         new (&pool.wake_) std::condition_variable;  // forget waiters left behind
                         pool.queue_.clear();
                         pool.threads_ = 0;
                         pool.idle_ = 0;
                         pool.lock_.unlock();
                     });
}

bool HelperPool::lend(Helpable* task, unsigned limit) {
    std::lock_guard guard(lock_);
    if (idle_ > queue_.size()) {
        queue_.push_back(task);
        wake_.notify_one();
        return true;
    }
    if (threads_ >= limit) return false;
    try {
        queue_.push_back(task);
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        std::thread([this] { loop(); }).detach();
    } catch (const std::system_error&) {
        queue_.pop_back();
        return false;
    }
    ++threads_;
    return true;
}

std::size_t HelperPool::withdraw(Helpable* task) {
    std::lock_guard guard(lock_);
    const auto before = queue_.size();
    queue_.erase(std::remove(queue_.begin(), queue_.end(), task), queue_.end());
    return before - queue_.size();
}

void HelperPool::loop() {
    std::unique_lock guard(lock_);
    for (;;) {
        if (!queue_.empty()) {
            Helpable* task = queue_.front();
            queue_.pop_front();
            guard.unlock();
            task->help();
            guard.lock();
            continue;
        }
        ++idle_;
        const bool woken = wake_.wait_for(guard, idleLife, [this] { return !queue_.empty(); });
        --idle_;
        if (!woken) {
            --threads_;
            return;
        }
    }
}

}  // namespace corvale::detail
