#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "usage/spending_cache.h"

namespace corvale::usage {

// Writes snapshots of the spending log's state to its cache file on a thread of its own, so that a
// refresh does not wait for the encoding and the disk. Only the newest snapshot not yet started
// is written; the destructor writes what is pending before it returns.
class CacheSaver {
public:
    explicit CacheSaver(std::filesystem::path file) : file_(std::move(file)) {}
    ~CacheSaver();
    CacheSaver(const CacheSaver&) = delete;
    CacheSaver& operator=(const CacheSaver&) = delete;

    void save(SpendingCache snapshot);

private:
    void run();

    std::filesystem::path file_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<SpendingCache> pending_;
    bool stopping_ = false;
    std::thread thread_;  // started by the first save
};

}  // namespace corvale::usage
