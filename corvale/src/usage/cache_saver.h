#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "usage/bplist.h"

namespace corvale::usage {

// Writes the spending log's cache file on a thread of its own, so that a refresh waits neither
// for the encoding nor for the disk. A request made while one is pending is folded into it; the
// destructor carries out what is pending before it returns. When no thread can be made, the
// request is carried out on the caller's thread, which must then not hold what `encode` locks.
class CacheSaver {
public:
    // `encode` gives the file's bytes, taking whatever lock guards the state it encodes.
    CacheSaver(std::filesystem::path file, std::function<std::optional<bplist::Bytes>()> encode)
        : file_(std::move(file)), encode_(std::move(encode)) {}
    ~CacheSaver();
    CacheSaver(const CacheSaver&) = delete;
    CacheSaver& operator=(const CacheSaver&) = delete;

    void request();

private:
    void run();
    void save();

    std::filesystem::path file_;
    std::function<std::optional<bplist::Bytes>()> encode_;
    std::mutex writing_;  // one save at a time, on whichever thread
    std::mutex lock_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the first request
};

}  // namespace corvale::usage
