#include "usage/cache_saver.h"

#include <sys/stat.h>

#include <algorithm>

namespace corvale::usage {
namespace {

bool exists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

CacheSaver::~CacheSaver() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CacheSaver::save(SpendingCache snapshot) {
    {
        const std::lock_guard guard(lock_);
        pending_ = std::move(snapshot);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void CacheSaver::run() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [this] { return pending_ || stopping_; });
        if (!pending_) return;
        SpendingCache cache = std::move(*pending_);
        pending_.reset();
        guard.unlock();
        // Offsets of logs that are gone are left out; failures are silent, the state lives on in memory.
        std::erase_if(cache.offsets, [](const auto& entry) { return !exists(entry.first); });
        writeCache(file_, {cache.version, cache.models, cache.offsets, cache.keys, cache.items});
        guard.lock();
    }
}

}  // namespace corvale::usage
