#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace corvale::detail {

// Work that spare threads may join.
class Helpable {
public:
    // Called on a helper thread for each request it takes.
    virtual void help() = 0;

protected:
    ~Helpable() = default;
};

// A few threads shared by every folder walk of the process, so that a small walk starts no thread
// and a big one borrows idle ones. A walker does its own work first: it only ever waits for helpers
// that took part of it, never for a thread it asked for and did not get, so walks running inside
// one another's callers cannot starve the pool. Idle threads end after a while. Fork-safe: a child
// starts with no helpers.
class HelperPool {
public:
    static HelperPool& shared();

    // Queues one request for `task` when a helper is idle or another may start (up to `limit` in
    // all); false when none can be had now.
    bool lend(Helpable* task, unsigned limit);
    // Takes back the requests for `task` that no helper has taken; returns how many.
    std::size_t withdraw(Helpable* task);

private:
    HelperPool();
    void loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Helpable*> queue_;
    unsigned threads_ = 0;
    unsigned idle_ = 0;
};

}  // namespace corvale::detail
