/*
 * Adapts the core library to the app's service interfaces, forwarding each call to corvale
 * readers, the spending log, the snapshot store, the scan engine or the cleaner for one home
 * folder. Making a disk scan and running a cleanup go through atUtilityPriority, which runs the
 * work on a lower-priority thread and hands its result or exception back to the caller. The scan
 * stream is wrapped in EngineFeed so that a stream that ended by failure shows up as an exception,
 * not as a plain end.
 */
#include "model/core_services.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

#include "corvale/claude_limits.h"
#include "corvale/codex_limits.h"
#include "corvale/key_vault.h"
#include "corvale/project_folders.h"
#include "corvale/running_scanner.h"
#include "corvale/scan_engine.h"
#include "corvale/shell.h"
#include "corvale/threads.h"

namespace brindlecap {

namespace fs = std::filesystem;

// home is copied into home_, not moved, because the log's initializer still reads it afterwards.
CoreUsage::CoreUsage(fs::path home, const fs::path& dataFolder,
                     const corvale::Environment& environment)
    : home_(home), log_(corvale::SpendingLog::Logs::of(home, environment), dataFolder) {}

std::optional<std::vector<corvale::Limit>> CoreUsage::claudeLimits(corvale::Date now) {
    return corvale::ClaudeLimits::read(now);
}

std::optional<corvale::CodexLimits::Answer> CoreUsage::codexLimits() {
    return corvale::CodexLimits::read();
}

corvale::Spending CoreUsage::spending(corvale::Date now) {
    return log_.refresh(now);
}

corvale::ToolPresence CoreUsage::presence(corvale::Tool tool) {
    return corvale::presence(tool, home_);
}

void CoreUsage::addSearchFolder(const fs::path& folder) {
    corvale::Shell::addSearchFolder(folder);
}

void CoreUsage::forgetKey(const std::string& id) {
    corvale::KeyVault::deleteKey(id);
}

std::vector<corvale::RunningItem> CoreRunning::scan() {
    return corvale::RunningScanner::scan();
}

std::vector<corvale::RunningStopper::Outcome> CoreRunning::stop(
    const std::vector<corvale::RunningItem>& items, const Progress& progress) {
    return corvale::RunningStopper::stop(items, progress);
}

namespace {

// Runs `work` on a thread of its own at utility priority (its nice value raised by 10) and waits
// for it. The threads and tools it starts inherit that priority, so a scan or a cleanup leaves the
// GUI thread the processor whenever it wants it. Without a thread to spare, it runs on the
// caller's, at its priority.
template <class F>
auto atUtilityPriority(F work) {
    // Held in an optional so the result type need not be default-constructible; it is filled only
    // on the worker thread.
    std::optional<std::invoke_result_t<F&>> result;
    std::exception_ptr error;
    try {
        // The lambda captures locals by reference; join returns only once the thread has ended, so
        // result and error are set before they are read.
        std::thread([&] {
            const pid_t thread = ::gettid();
            // getpriority may return -1 as a real value, so errno is cleared first to tell an
            // error from that.
            errno = 0;
            const int nice = ::getpriority(PRIO_PROCESS, thread);
            // 19 is the highest nice value: a thread at nice 12 goes to 19, not 22.
            if (errno == 0) ::setpriority(PRIO_PROCESS, thread, std::min(nice + 10, 19));
            try {
                result.emplace(work());
            } catch (...) {
                // An exception leaving a thread's function would call std::terminate, so it is
                // stored and rethrown on the caller's thread after join.
                error = std::current_exception();
            }
        }).join();
    } catch (const std::system_error&) {
        // std::thread throws system_error when no thread can be started; the work then runs here
        // at the caller's priority.
        return work();
    }
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// The engine's stream as a feed: a scan the system refused a thread ends in corvale::ThreadRefused.
class EngineFeed final : public ScanFeed {
public:
    explicit EngineFeed(corvale::ScanStream stream) : stream_(std::move(stream)) {}
    std::optional<corvale::ScanResult> next() override {
        auto result = stream_.next();
        if (!result && stream_.failure()) throw corvale::ThreadRefused();
        return result;
    }

private:
    corvale::ScanStream stream_;
};

}  // namespace

CoreDisk::CoreDisk(fs::path home, const fs::path& dataFolder, corvale::Cleaner::ToTrash toTrash)
    : home_(std::move(home)), store_(dataFolder), toTrash_(std::move(toTrash)) {}

corvale::DiskSpace CoreDisk::space() {
    return corvale::DiskSpace::current(home_);
}

std::vector<corvale::Snapshot> CoreDisk::history() {
    return store_.load();
}

std::vector<corvale::Snapshot> CoreDisk::addSnapshot(const corvale::Snapshot& snapshot) {
    return store_.add(snapshot);
}

std::unique_ptr<ScanFeed> CoreDisk::scan(const corvale::ScanSettings& settings) {
    // Only making the stream runs at utility priority; later next calls run on whichever thread
    // makes them.
    return atUtilityPriority([&]() -> std::unique_ptr<ScanFeed> {
        return std::make_unique<EngineFeed>(corvale::ScanEngine(home_).scan(settings));
    });
}

corvale::ScanResult CoreDisk::trash() {
    return corvale::ScanEngine(home_).trash();
}

corvale::CleanupReport CoreDisk::clean(const std::vector<corvale::Candidate>& candidates,
                                       const corvale::ScanSettings& settings,
                                       const Progress& progress) {
    const corvale::Cleaner cleaner(home_, settings, toTrash_);
    return atUtilityPriority([&] { return cleaner.run(candidates, progress); });
}

std::vector<std::string> CoreDisk::foundProjectFolders() {
    return corvale::ProjectFolders::found(home_);
}

std::vector<std::string> CoreDisk::addingProjectFolder(const fs::path& folder,
                                                       const std::vector<std::string>& folders) {
    return corvale::ProjectFolders::adding(folder, folders, home_);
}

std::vector<std::string> CoreDisk::checkedProjectFolders(const std::vector<std::string>& folders) {
    return corvale::ProjectFolders::checked(folders, home_);
}

}  // namespace brindlecap
