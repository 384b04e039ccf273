#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvale/in_use.h"
#include "corvale/models.h"
#include "corvale/project_index.h"
#include "corvale/scan_context.h"

namespace corvale {

namespace detail {
// Where the scanner threads put their results for the stream's reader.
struct ScanChannel {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<ScanResult> results;
    bool finished = false;
    bool stopped = false;
    std::optional<std::string> failure;  // why the scan could not run whole
    void yield(ScanResult result);  // dropped once the stream is stopped
    void fail(std::string why);     // before `finish`
    void finish();
};
}  // namespace detail

// The results of one running scan, in the order the scanners finish: up to eleven, one per
// category, then the end. Dropping or stopping the stream cancels the scan: the cancellation
// reaches the walks and the running tools, and the destructor waits for every scanner thread, so
// nothing of the scan outlives it.
class ScanStream {
public:
    ScanStream(ScanStream&&) noexcept = default;
    ScanStream& operator=(ScanStream&&) = delete;
    ~ScanStream();

    // Blocks for the next result; none once the scan has ended or was stopped.
    std::optional<ScanResult> next();
    // Once `next` gave none: why the scan ended without every category, in one sentence (the
    // system refused it a thread); none when it ran whole or was stopped.
    std::optional<std::string> failure() const;
    // Cancels the scan; later calls of `next` give none.
    void stop();

private:
    friend class ScanEngine;
    explicit ScanStream(std::shared_ptr<detail::ScanChannel> channel) : channel_(std::move(channel)) {}
    std::shared_ptr<detail::ScanChannel> channel_;
    std::jthread coordinator_;  // last member: stopped and joined first
};

// Runs one full disk scan with every scanner at once.
class ScanEngine {
public:
    // The scanner calls of one scan; tests replace some.
    struct Scanners {
        std::function<InUse()> inUse;
        std::function<ScanResult(const ScanContext&)> docker, simulators, xcode, android, caches, agents, trash, apps;
        std::function<std::vector<Candidate>(const ScanContext&)> ollama, modelFolders;
        std::function<ProjectIndex(const std::vector<std::filesystem::path>&)> projects;
        std::function<ScanResult(const std::vector<std::filesystem::path>&, const ScanContext&)> worktrees;
        std::function<ScanResult(const std::vector<BuildFolder>&, const std::vector<std::filesystem::path>&,
                                 const ScanContext&)>
            buildFolders;
        // Applied to every result before it is yielded: the real one shows blocked what the
        // cleaner would refuse. None yields results as the scanners give them.
        std::function<ScanResult(ScanResult, const ScanContext&)> cleanable;
        static Scanners real();
    };

    explicit ScanEngine(std::filesystem::path home, Scanners scanners = Scanners::real());

    // Starts a scan in the background and returns at once. It takes one in-use snapshot, then the
    // instant `now`, and runs ten scanner tasks at once; the project task yields worktrees before
    // build folders, and skips build folders inside worktrees that are offered for removal. A
    // scanner that throws yields its category's empty result.
    ScanStream scan(const ScanSettings& settings) const;

    // The Trash category alone, on the calling thread: nothing in use, default thresholds.
    ScanResult trash() const;

    std::filesystem::path home;

private:
    Scanners scanners_;
};

}  // namespace corvale
