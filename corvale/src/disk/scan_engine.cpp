/*
 * Runs every scanner of one scan concurrently and streams their results to the caller.
 * ScanEngine::scan starts a coordinator jthread running runScan, which builds one ScanContext,
 * starts a task per category through inBackground, waits for each and then finishes the shared
 * ScanChannel. Every result goes through yieldChecked, which marks it incomplete under Docker
 * doubt and applies the cleanable step before ScanChannel::yield queues it. ScanStream::next
 * blocks on the channel until a result, the end or a stop; stop, also run by the destructor,
 * clears the queue and asks the coordinator to stop.
 */
#include "corvale/scan_engine.h"

#include <new>
#include <system_error>

#include "corvale/app_scanner.h"
#include "corvale/build_folder_scanner.h"
#include "corvale/cancel.h"
#include "corvale/docker_scanner.h"
#include "corvale/folder_scanner.h"
#include "corvale/model_scanner.h"
#include "corvale/project_scan.h"
#include "corvale/simulator_scanner.h"
#include "corvale/threads.h"
#include "corvale/trash_ledger.h"
#include "corvale/worktree_scanner.h"
#include "disk/cleanable.h"
#include "disk/guarded_scan.h"
#include "platform/descriptor.h"

namespace corvale {
namespace fs = std::filesystem;

void detail::ScanChannel::yield(ScanResult result) {
    {
        std::lock_guard guard(lock);
        if (stopped || finished) return;  // a stopped stream discards late results
        results.push_back(std::move(result));
    }
    // Notified after the lock is released, so a woken reader does not block on it at once.
    ready.notify_all();
}

void detail::ScanChannel::fail(std::string why) {
    std::lock_guard guard(lock);
    // Neither notifies nor finishes; scan calls finish right after so readers wake.
    failure = std::move(why);
}

std::optional<std::string> ScanStream::failure() const {
    if (!channel_) return std::nullopt;
    std::lock_guard guard(channel_->lock);
    return channel_->failure;
}

void detail::ScanChannel::finish() {
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    ready.notify_all();
}

std::optional<ScanResult> ScanStream::next() {
    if (!channel_) return std::nullopt;
    std::unique_lock guard(channel_->lock);
    channel_->ready.wait(guard, [&] { return channel_->stopped || !channel_->results.empty() || channel_->finished; });
    // After finish, queued results still drain; nullopt comes only once the queue is empty or on a
    // stop.
    if (channel_->stopped || channel_->results.empty()) return std::nullopt;
    ScanResult result = std::move(channel_->results.front());
    channel_->results.pop_front();
    return result;
}

void ScanStream::stop() {
    if (!channel_) return;
    {
        std::lock_guard guard(channel_->lock);
        channel_->stopped = true;
        channel_->results.clear();
    }
    channel_->ready.notify_all();
    // Signals the stop_token handed to runScan; the jthread member's own destructor then joins it.
    coordinator_.request_stop();
}

ScanStream::~ScanStream() { stop(); }

ScanEngine::Scanners ScanEngine::Scanners::real() {
    Scanners s;
    s.inUse = [] { return InUse::current(); };
    s.docker = DockerScanner::scan;
    s.simulators = SimulatorScanner::scan;
    s.xcode = FolderScanner::xcode;
    s.android = FolderScanner::android;
    s.caches = FolderScanner::caches;
    s.agents = FolderScanner::agents;
    s.trash = TrashScanner::scan;
    s.apps = [](const ScanContext& context) { return AppScanner::scan(context); };
    s.ollama = ModelScanner::ollama;
    s.modelFolders = ModelScanner::folders;
    s.projects = [](const std::vector<fs::path>& roots) { return ProjectIndex::build(roots); };
    s.worktrees = WorktreeScanner::scan;
    s.buildFolders = BuildFolderScanner::scan;
    s.cleanable = [](ScanResult result, const ScanContext& context) {
        return detail::cleanable(std::move(result), context.home);
    };
    return s;
}

ScanEngine::ScanEngine(fs::path h, Scanners scanners) : home(std::move(h)), scanners_(std::move(scanners)) {}

std::string detail::stoppedBy(const std::exception& error) {
    std::string what = "an error";
    // A system error is named by its message, put into a sentence; other exceptions stay generic.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        what = platform::inSentence(system->code().message());
    } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
        what = "a lack of memory";
    }
    return "Part of the scan stopped on " + what + ", so it may have missed something.";
}

namespace {

using detail::guarded;

// Hands the result on as the scanners' last step leaves it. What the in-use test guards is partial
// when Docker kept the snapshot from being known.
void yieldChecked(const ScanEngine::Scanners& s, const ScanContext& context,
                  detail::ScanChannel& channel, ScanResult result) {
    // Docker and trash results are never marked for Docker doubt.
    const bool guardsInUse =
        result.category != Category::docker && result.category != Category::trash;
    // An existing incomplete reason is kept rather than replaced.
    if (auto doubt = context.inUse.dockerDoubt(); doubt && guardsInUse && !result.incomplete)
        result.incomplete = std::move(doubt);
    // The cleanable step runs guarded under the same category, and the input's incomplete reason
    // is carried onto its output; with no such step the result goes on unchanged.
    channel.yield(s.cleanable ? guarded(result.category,
                                        [&] {
                                            auto checked = s.cleanable(result, context);
                                            checked.incomplete = result.incomplete;
                                            return checked;
                                        })
                              : std::move(result));
}

// The project task: the walk, then worktrees and build folders.
void scanProjects(const ScanEngine::Scanners& s, const ScanContext& context, detail::ScanChannel& channel) {
    ProjectIndex index;
    try {
        std::vector<fs::path> roots(context.settings.roots.begin(), context.settings.roots.end());
        // If building the index throws, the scan goes on with a default index, and the project
        // task still runs.
        index = s.projects(roots);
    } catch (...) {
    }
    ProjectScan::run(index, context, s.worktrees, s.buildFolders, [&](ScanResult result) {
        yieldChecked(s, context, channel, std::move(result));
    });
}

void runScan(std::stop_token stop, fs::path home, ScanSettings settings, ScanEngine::Scanners s,
             std::shared_ptr<detail::ScanChannel> channel) {
    CancelScope scope(stop);
    InUse inUse;  // an unknown snapshot (everything in use) when the lookup fails
    try {
        inUse = s.inUse();
    } catch (...) {
    }
    // One context shared by every task; tasks capture it, s and channel by reference, and runScan
    // keeps them alive by waiting for every child.
    const ScanContext context{std::move(home), std::move(settings), std::move(inUse), currentDate()};

    using Task = std::function<void()>;
    const auto one = [&](Category category,
                         const std::function<ScanResult(const ScanContext&)>& scanner) -> Task {
        return [&, category] {
            yieldChecked(s, context, *channel, guarded(category, [&] { return scanner(context); }));
        };
    };
    const std::vector<Task> tasks{
        one(Category::docker, s.docker),
        one(Category::simulators, s.simulators),
        one(Category::xcode, s.xcode),
        one(Category::android, s.android),
        one(Category::caches, s.caches),
        one(Category::agents, s.agents),
        [&] {
            yieldChecked(s, context, *channel, guarded(Category::models, [&] {
                             // The models category merges two scanners' candidates into one
                             // result.
                             std::vector<Candidate> all = s.ollama(context);
                             for (auto& c : s.modelFolders(context)) all.push_back(std::move(c));
                             return ScanResult(Category::models, std::move(all));
                         }));
        },
        one(Category::trash, s.trash),
        one(Category::apps, s.apps),
        [&] { scanProjects(s, context, *channel); },
    };
    // Each on a thread of its own; one the system refuses a thread runs when its turn to be waited for
    // comes, after the others started.
    std::vector<std::future<void>> children;
    children.reserve(tasks.size());
    for (const auto& task : tasks) children.push_back(inBackground(task));
    for (auto& child : children) child.get();
    channel->finish();
}

}  // namespace

ScanStream ScanEngine::scan(const ScanSettings& settings) const {
    auto channel = std::make_shared<detail::ScanChannel>();
    ScanStream stream(channel);
    try {
        // When the thread cannot start, the stream carries the scanRefused reason and is already
        // finished, so next returns nullopt at once.
        stream.coordinator_ = std::jthread(runScan, home, settings, scanners_, channel);
    } catch (const std::system_error&) {
        channel->fail(std::string(scanRefused));
        channel->finish();
    }
    return stream;
}

ScanResult ScanEngine::trash() const {
    const ScanContext context{home, ScanSettings(home), InUse({}, true), currentDate()};
    return guarded(Category::trash, [&] { return scanners_.trash(context); });
}

}  // namespace corvale
