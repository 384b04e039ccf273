/*
 * Finds the files the user's own processes hold open behind names /proc can't read, and tells
 * whether any of them lies at or below a folder. openFiles walks every numeric /proc entry the
 * user owns, probing its fd and map_files links and its cwd, root and exe links. Each link whose
 * read fails with ENAMETOOLONG is stated through /proc to get its device and inode. holdsAny keeps
 * those on the path's device and hands them to a Look, which lists folders depth first within its
 * depth, entry and time bounds and the stop token current on its thread.
 */
#include "disk/unnamed_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "corvale/cancel.h"
#include "platform/mounts.h"
#include "scanners/folder_listing.h"

namespace corvale::unnamed {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// What one link of /proc says: named (the listing has it), gone, or the file behind a name too
// long to read.
enum class Probe { named, gone, unnamed, unplaced };

// A successful readlink means the name can be read, so the regular listing covers it. fstatat
// without AT_SYMLINK_NOFOLLOW follows the /proc link to the open file, so st_dev and st_ino are
// the held file's, not the link's. Any other stat failure leaves the link unplaced, which makes
// openFiles give up.
Probe probe(int folder, const char* name, InUse::Unnamed& file) {
    char target[PATH_MAX];
    if (::readlinkat(folder, name, target, sizeof target) >= 0) return Probe::named;
    if (errno != ENAMETOOLONG) return Probe::gone;  // closed meanwhile, or not ours to read
    struct stat info {};
    if (::fstatat(folder, name, &info, 0) != 0)
        return errno == ENOENT || errno == ESRCH ? Probe::gone : Probe::unplaced;
    file = {info.st_dev, info.st_ino};
    return Probe::unnamed;
}

// Probes every link in the folder `name` of the process folder; false when one can't be placed.
bool probeAll(int process, const char* name, std::vector<InUse::Unnamed>& found) {
    const int fd = ::openat(process, name, folderFlags);
    if (fd < 0) return true;  // gone, or not ours
    const listing::Listing links(fd);
    for (const auto& entry : links.entries()) {
        InUse::Unnamed file{};
        const Probe said = probe(links.fd(), entry.name.c_str(), file);
        // One unplaced link stops this folder at once; entries already pushed stay in found, but
        // openFiles then returns none.
        if (said == Probe::unplaced) return false;
        if (said == Probe::unnamed) found.push_back(file);
    }
    return true;
}

bool isNumber(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One look below a folder, by inode.
class Look {
public:
    Look(dev_t device, std::vector<ino_t> inodes, const Bound& bound)
        : device_(device),
          inodes_(std::move(inodes)),
          bound_(bound),
          deadline_(Clock::now() + bound.time),
          stop_(currentStopToken()) {}

    // Whether an inode lies in the open folder `fd` (taken over) or below it; true also when the
    // look could not finish there.
    bool holds(int fd, int depth) {
        if (fd < 0 || !platform::keepsTo(fd, device_)) {
            if (fd >= 0) ::close(fd);
            return fd < 0;  // unreadable: what it holds can't be told; a mount inside: not its own
        }
        // The listing is capped at the entries the bound still allows; with 1,000,000 allowed and
        // 999,990 seen, only 10 may be read. A listing that isn't whole counts as holding, since
        // what it missed can't be ruled out.
        const listing::Listing listing(fd, entriesLeft());
        seen_ += listing.entries().size();
        if (!listing.whole()) return true;
        // Every name in this folder is checked before any subfolder is entered, so a match near
        // the top is found without descending.
        for (const auto& entry : listing.entries()) {
            if (has(entry.inode)) return true;
        }
        for (const auto& entry : listing.entries()) {
            if (listing.typeOf(entry) != DT_DIR) continue;
            // The bounds are checked only before entering a subfolder. Reaching the depth limit,
            // or running out of entries or time, or a stop request, ends the look with true, the
            // cautious answer.
            if (depth >= bound_.depth || spent()) return true;
            if (holds(::openat(listing.fd(), entry.name.c_str(), folderFlags), depth + 1))
                return true;
        }
        return false;
    }

    bool has(ino_t inode) const {
        return std::find(inodes_.begin(), inodes_.end(), inode) != inodes_.end();
    }

private:
    // Zero once seen_ has reached the bound, so the unsigned subtraction never wraps below zero.
    std::size_t entriesLeft() const { return seen_ >= bound_.entries ? 0 : bound_.entries - seen_; }
    bool spent() const {
        return seen_ >= bound_.entries || stop_.stop_requested() || Clock::now() >= deadline_;
    }

    const dev_t device_;
    const std::vector<ino_t> inodes_;
    const Bound bound_;
    const Clock::time_point deadline_;
    // Taken at construction, so the look obeys the stop token of the CancelScope active on the
    // constructing thread.
    const std::stop_token stop_;
    std::size_t seen_ = 0;
};

}  // namespace

std::optional<std::vector<InUse::Unnamed>> openFiles() {
    std::vector<InUse::Unnamed> found;
    const int proc = ::open("/proc", folderFlags);
    const listing::Listing processes(proc);
    // When /proc can't be listed the result is an empty list, not none.
    if (!processes.readable()) return found;
    for (const auto& process : processes.entries()) {
        if (!isNumber(process.name)) continue;
        const int folder = ::openat(processes.fd(), process.name.c_str(), folderFlags);
        struct stat owner {};
        if (folder < 0) continue;
        // Only process folders owned by the current real user are probed; other processes are
        // skipped, not counted as failures.
        if (::fstat(folder, &owner) == 0 && owner.st_uid == ::getuid()) {
            bool placed = probeAll(folder, "fd", found) && probeAll(folder, "map_files", found);
            for (const char* link : {"cwd", "root", "exe"}) {
                InUse::Unnamed file{};
                const Probe said = probe(folder, link, file);
                // All three links are still probed after a failure; an unplaced one only clears
                // placed.
                placed = placed && said != Probe::unplaced;
                if (said == Probe::unnamed) found.push_back(file);
            }
            if (!placed) {
                ::close(folder);
                return std::nullopt;
            }
        }
        ::close(folder);
    }
    // Sorted by device, then inode, so that unique drops every repeat of a file held by several
    // descriptors or processes.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// lstat doesn't follow a final link, so a link at path is judged as itself. Files on other devices
// are dropped first; if none are left the answer is false without listing anything. A non-folder
// that isn't itself a held file also gives false.
bool holdsAny(const std::filesystem::path& path, const std::vector<InUse::Unnamed>& files,
              const Bound& bound) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    std::vector<ino_t> inodes;
    for (const auto& file : files) {
        if (file.device == info.st_dev) inodes.push_back(file.inode);
    }
    if (inodes.empty()) return false;
    Look look(info.st_dev, std::move(inodes), bound);
    if (look.has(info.st_ino)) return true;
    if (!S_ISDIR(info.st_mode)) return false;
    return look.holds(::open(path.c_str(), folderFlags), 0);
}

}  // namespace corvale::unnamed
