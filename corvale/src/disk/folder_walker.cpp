// The folder walker behind DiskUsage: reads each folder with getdents64 batches, stats every name
// relative to its open folder and lends subfolders to the process's shared helper threads when one
// is idle. On file systems that share blocks between files, a file counts as reclaimable only its
// own blocks.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "corvale/cancel.h"
#include "corvale/disk.h"
#include "disk/helper_pool.h"
#include "disk/shared_extents.h"
#include "platform/mounts.h"

namespace corvale {
namespace {

constexpr int maxDepth = 199;  // subfolders found while walking depths 0..199 are entered
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t entryBufferWords = 8 * 1024;  // 64 KiB of directory entries per read
constexpr std::size_t unreadNames = 1000;           // named per thread; more still count as errors

// Every walk keeps folders open while their subfolders wait; the default soft limit is far below
// what the system allows.
void raiseOpenFileLimit() {
    static const bool raised = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
        limit.rlim_cur = limit.rlim_max;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    (void)raised;
}

// Where a folder lies below the measured one, for naming what is found there: its name and its
// parent's place (none for the measured folder). Shared by the folders below it.
struct Place {
    std::shared_ptr<const Place> parent;
    std::string name;
};

// The path of a place relative to the measured folder; "" for the measured folder itself.
std::string relative(const Place* place) {
    std::vector<const std::string*> names;
    for (; place; place = place->parent.get()) names.push_back(&place->name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path.append(path.empty() ? "" : "/").append(**it);
    return path;
}

// An open folder, closed once it is walked and every subfolder waiting on it has been opened.
struct OpenFolder {
    OpenFolder(int descriptor, std::shared_ptr<const Place> at)
        : fd(descriptor), place(std::move(at)) {}
    ~OpenFolder() { ::close(fd); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    const int fd;
    const std::shared_ptr<const Place> place;
};

// A folder to walk: opened relative to its parent when its turn comes.
struct Folder {
    std::shared_ptr<OpenFolder> parent;
    std::shared_ptr<const Place> place;  // holds its name
    int depth = 0;
};

// What one thread counted, merged when the walk is over. A file with several links is settled
// once the whole walk is in.
struct Tally {
    WalkCounts counts;
    std::vector<LinkedFile> linked;  // one per link met
    std::vector<std::string> repositories;
    std::vector<std::string> unread;

    // `folder` and `name` locate the file when its blocks may be shared with other files (-1 when
    // they cannot be).
    void addFile(const struct stat& info, int folder = -1, const char* name = nullptr) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(info.st_blocks) * 512;
        const std::uint64_t own = folder >= 0 && S_ISREG(info.st_mode) && bytes > 0
                                      ? extents::privateBytes(folder, name, bytes)
                                      : bytes;
        ++counts.files;
        if (info.st_nlink < 2) {
            counts.allocated += bytes;
            counts.reclaimable += own;
        } else {
            linked.push_back({info.st_dev, info.st_ino, bytes, own, info.st_nlink, 1});
        }
    }

    // Counts an error, naming the folder at `place` (or its entry `name`) while there is room.
    void missed(const Place* place, const char* name = nullptr) {
        ++counts.errors;
        if (unread.size() >= unreadNames) return;
        std::string path = relative(place);
        if (name) path.append(path.empty() ? "" : "/").append(name);
        unread.push_back(std::move(path));
    }
};

// The names all tallies gathered in `list`, in ascending order.
std::vector<std::string> namesOf(const std::deque<Tally>& tallies,
                                 std::vector<std::string> Tally::*list) {
    std::vector<std::string> all;
    for (const auto& tally : tallies)
        all.insert(all.end(), (tally.*list).begin(), (tally.*list).end());
    std::sort(all.begin(), all.end());
    return all;
}

// The counts of all tallies. A hard-linked file whose links were all met is counted whole, and
// freed with the walked path; one with links elsewhere counts its share of the allocation for the
// links met, and goes to `outside`.
WalkCounts settle(const std::deque<Tally>& tallies, std::vector<LinkedFile>& outside) {
    WalkCounts total;
    std::vector<LinkedFile> linked;
    for (const auto& tally : tallies) {
        total.allocated += tally.counts.allocated;
        total.reclaimable += tally.counts.reclaimable;
        total.files += tally.counts.files;
        total.errors += tally.counts.errors;
        linked.insert(linked.end(), tally.linked.begin(), tally.linked.end());
    }
    std::sort(linked.begin(), linked.end(), [](const LinkedFile& a, const LinkedFile& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    outside.clear();
    for (std::size_t i = 0; i < linked.size();) {
        LinkedFile file = linked[i];
        std::size_t end = i + 1;
        for (; end < linked.size() && linked[end].device == file.device &&
               linked[end].inode == file.inode;
             ++end)
            file.links = std::max(file.links, linked[end].links);
        file.met = static_cast<nlink_t>(std::min<std::size_t>(end - i, file.links));
        total.allocated += file.share();
        if (file.met < file.links) {
            outside.push_back(file);
        } else {
            total.reclaimable += file.own;
        }
        i = end;
    }
    return total;
}

// About one thread per core this process may run on.
unsigned workerLimit() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    const unsigned cores = usable > 0 ? static_cast<unsigned>(usable) : std::thread::hardware_concurrency();
    return std::clamp(cores == 0 ? 4u : cores, 1u, 32u);
}

// A thread's buffer and stack of folders still to walk.
struct Worker {
    std::unique_ptr<std::uint64_t[]> buffer = std::make_unique_for_overwrite<std::uint64_t[]>(entryBufferWords);
    std::vector<Folder> local;
    Worker() { local.reserve(64); }
};

// One measurement. The calling thread walks first, depth first from a stack of its own; when
// another thread of the walk is idle it hands the shallowest half of that stack over, and when none
// is, it asks the shared helpers for one more, up to one per core.
class Walk final : public detail::Helpable {
public:
    Walk(int root, dev_t device, std::stop_token stop)
        : device_(device), sharesBlocks_(extents::mayShare(root)), stop_(std::move(stop)) {}

    // Walks the open folder `root`; false when a stop request ended the walk early.
    bool run(int root, WalkCounts& counts, WalkFound& found) {
        std::optional<Worker> first;
        try {
            first.emplace();
        } catch (const std::bad_alloc&) {
            ::close(root);
            throw;
        }
        Tally& mine = tallies_.emplace_back();
        visit(root, nullptr, 0, mine, *first);
        work(mine, *first);
        // Helpers that took a request finish their part; requests nobody took are taken back.
        const std::size_t untaken = detail::HelperPool::shared().withdraw(this);
        {
            std::unique_lock guard(lock_);
            lent_ -= static_cast<unsigned>(untaken);
            helped_.wait(guard, [this] { return lent_ == 0; });
        }
        counts = settle(tallies_, found.linked);
        found.repositories = namesOf(tallies_, &Tally::repositories);
        found.unread = namesOf(tallies_, &Tally::unread);
        return !stopped_;
    }

    // On a helper thread, with a buffer of that thread's own.
    void help() override {
        thread_local std::optional<Worker> worker;
        Tally* tally = nullptr;
        try {
            if (!worker) worker.emplace();
            std::lock_guard guard(lock_);
            if (!stopped_ && !over_) {
                tally = &tallies_.emplace_back();
                ++workers_;
            }
        } catch (const std::bad_alloc&) {
        }
        if (tally) work(*tally, *worker);
        std::lock_guard guard(lock_);
        --lent_;
        helped_.notify_all();
    }

private:
    void work(Tally& tally, Worker& worker) {
        do {
            while (!worker.local.empty()) {
                if (stop_.stop_requested()) {
                    halt();
                    worker.local.clear();
                    return;
                }
                Folder folder = std::move(worker.local.back());
                worker.local.pop_back();
                enter(std::move(folder), tally, worker);
                if (worker.local.size() > 1) offer(worker.local);
            }
        } while (takeShared(worker.local));
    }

    // Opens a waiting subfolder relative to its parent and walks it when it is on our device and
    // no mount point: another volume, or a bind mount, mounted inside.
    void enter(Folder folder, Tally& tally, Worker& worker) {
        const int fd = ::openat(folder.parent->fd, folder.place->name.c_str(), folderFlags);
        folder.parent.reset();
        if (fd < 0) {
            tally.missed(folder.place.get());
            return;
        }
        if (!platform::keepsTo(fd, device_)) {
            ::close(fd);
            return;
        }
        visit(fd, std::move(folder.place), folder.depth, tally, worker);
    }

    // Counts the folder's files and pushes its subfolders onto the worker's stack. Takes over `fd`.
    void visit(int fd, std::shared_ptr<const Place> place, int depth, Tally& tally,
               Worker& worker) {
        std::uint64_t* buffer = worker.buffer.get();
        std::shared_ptr<OpenFolder> open;
        try {
            open = std::make_shared<OpenFolder>(fd, std::move(place));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            ++tally.counts.errors;
            return;
        }
        try {
            for (;;) {
                const ssize_t read = ::getdents64(fd, buffer, entryBufferWords * sizeof(std::uint64_t));
                if (read < 0) tally.missed(open->place.get());
                if (read <= 0) return;
                const char* bytes = reinterpret_cast<const char*>(buffer);
                for (ssize_t offset = 0; offset < read;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(bytes + offset);
                    offset += entry->d_reclen;
                    const char* name = entry->d_name;
                    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                    if (std::strcmp(name, ".git") == 0)
                        tally.repositories.push_back(relative(open->place.get()));
                    bool folder = entry->d_type == DT_DIR;
                    if (!folder) {
                        struct stat info {};
                        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                            tally.missed(open->place.get(), name);
                            continue;
                        }
                        folder = S_ISDIR(info.st_mode);
                        if (!folder) tally.addFile(info, sharesBlocks_ ? fd : -1, name);
                    }
                    if (!folder) continue;
                    if (depth > maxDepth) {
                        tally.missed(open->place.get(), name);
                        continue;
                    }
                    worker.local.push_back(
                        {open, std::make_shared<const Place>(Place{open->place, name}), depth + 1});
                }
            }
        } catch (const std::bad_alloc&) {
            ++tally.counts.errors;
        }
    }

    // Shares half of `local` when another thread of the walk is idle, or asks for a helper.
    void offer(std::vector<Folder>& local) {
        if (idleHint_.load(std::memory_order_relaxed) == 0 && !mayGrow_.load(std::memory_order_relaxed)) return;
        std::lock_guard guard(lock_);
        if (stopped_ || over_) return;
        if (idle_ == 0) {
            askForHelper();
            return;
        }
        const auto half = local.begin() + static_cast<std::ptrdiff_t>(local.size() / 2);
        try {
            shared_.insert(shared_.end(), std::make_move_iterator(local.begin()), std::make_move_iterator(half));
        } catch (const std::bad_alloc&) {
            return;
        }
        local.erase(local.begin(), half);
        wake_.notify_all();
    }

    // Under the lock. One request at a time: the next goes out once this one's helper has joined.
    void askForHelper() {
        if (1 + lent_ >= maxWorkers_) {
            mayGrow_ = false;
            return;
        }
        if (lent_ > workers_ - 1) return;  // the helper asked for last has not joined yet
        if (detail::HelperPool::shared().lend(this, maxWorkers_)) {
            ++lent_;
        } else {
            mayGrow_ = false;  // no thread to spare: the walk goes on with those it has
        }
    }

    // Waits for shared work; false when the walk is over or stopped.
    bool takeShared(std::vector<Folder>& local) {
        std::unique_lock guard(lock_);
        ++idle_;
        idleHint_ = idle_;
        for (;;) {
            if (stopped_ || over_) return false;
            if (!shared_.empty()) {
                local.push_back(std::move(shared_.back()));
                shared_.pop_back();
                --idle_;
                idleHint_ = idle_;
                return true;
            }
            if (idle_ == workers_) {
                over_ = true;
                wake_.notify_all();
                return false;
            }
            wake_.wait(guard);
        }
    }

    void halt() {
        std::lock_guard guard(lock_);
        stopped_ = true;
        shared_.clear();
        wake_.notify_all();
    }

    const dev_t device_;
    const bool sharesBlocks_;
    const std::stop_token stop_;
    const unsigned maxWorkers_ = workerLimit();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable helped_;
    std::vector<Folder> shared_;
    unsigned workers_ = 1;  // threads walking: the caller and the helpers that joined
    unsigned lent_ = 0;     // helper requests not yet finished or taken back
    unsigned idle_ = 0;
    std::atomic<unsigned> idleHint_{0};
    std::atomic<bool> mayGrow_{true};
    bool over_ = false;
    bool stopped_ = false;
    std::deque<Tally> tallies_;  // one per thread; a deque keeps each in place
};

}  // namespace

int measureTree(const std::filesystem::path& path, WalkCounts& counts, WalkFound* found) {
    counts = {};
    if (found) *found = {};
    raiseOpenFileLimit();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno;
    WalkFound met;
    if (!S_ISDIR(info.st_mode)) {
        std::deque<Tally> one(1);
        if (S_ISREG(info.st_mode) && info.st_blocks > 0) {
            const int folder = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool asks = folder >= 0 && extents::mayShare(folder);
            one.front().addFile(info, asks ? folder : -1, path.filename().c_str());
            if (folder >= 0) ::close(folder);
        } else {
            one.front().addFile(info);
        }
        counts = settle(one, met.linked);
    } else {
        const int fd = ::open(path.c_str(), folderFlags);
        if (fd < 0) return errno;
        Walk walk(fd, info.st_dev, currentStopToken());
        WalkCounts measured;
        try {
            if (!walk.run(fd, measured, met)) return ECANCELED;
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        counts = measured;
    }
    if (found) *found = std::move(met);
    return 0;
}

}  // namespace corvale
