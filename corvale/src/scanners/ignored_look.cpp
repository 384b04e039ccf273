#include "corvale/ignored_look.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "corvale/cancel.h"
#include "corvale/path_guard.h"
#include "corvale/split.h"
#include "corvale/worktree_rules.h"
#include "scanners/folder_listing.h"

namespace corvale::IgnoredLook {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
constexpr int maxDepth = 64;  // below the folder git printed
constexpr std::size_t maxEntries = std::numeric_limits<std::size_t>::max();

bool isRebuildable(std::string_view name) { return PathGuard::rebuildable().contains(std::string(name)); }

// Package or compiler output: what lies there no person put there, whatever it is called.
bool isOutput(std::string_view path) {
    const auto parts = splitNonEmpty(path, '/');
    return std::any_of(parts.begin(), parts.end(), isRebuildable);
}

// Opens the folder at `relative` below the open folder `base` one component at a time, never
// through a link; -1 when that fails.
int openBelow(int base, std::string_view relative) {
    int fd = ::dup(base);
    for (const auto part : splitNonEmpty(relative, '/')) {
        if (fd < 0) break;
        const int next = ::openat(fd, std::string(part).c_str(), folderFlags);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// One worktree's look: the entries it may still read, its deadline, and the scan's stop token.
class Look {
public:
    explicit Look(const Bound& bound)
        : entriesLeft_(bound.entries), deadline_(Clock::now() + bound.time), stop_(currentStopToken()) {}

    // Looks inside the folder git printed as `printed`, below the open worktree `root`.
    Found folder(int root, dev_t device, const std::string& printed) {
        Found found;
        std::string path = printed;
        while (path.ends_with('/')) path.pop_back();
        found.finished =
            !spent() && visit(openBelow(root, path), device, path, 0, isOutput(path), found);
        return found;
    }

private:
    bool spent() const { return entriesLeft_ == 0 || stop_.stop_requested() || Clock::now() >= deadline_; }

    // Collects the other repositories and, outside package output, the private-looking names in the
    // open folder `fd` (taken over) and below it; false when some of it could not be read. -1 is a
    // folder that could not be opened. `path` names the folder and is given back as it came: one
    // buffer serves every level.
    bool visit(int fd, dev_t device, std::string& path, int depth, bool output, Found& found) {
        if (fd < 0) {
            found.unreadable.push_back(path);
            return false;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_dev != device) {
            ::close(fd);
            return false;
        }
        // One entry more than is left tells that the folder goes past the bound; the names read
        // are still looked at.
        const listing::Listing listing(fd, std::min(entriesLeft_, maxEntries - 1) + 1);
        const bool past = listing.entries().size() > entriesLeft_;
        entriesLeft_ = past ? 0 : entriesLeft_ - listing.entries().size();
        bool whole = listing.whole() && !past;
        if (listing.has(".git")) found.repositories.push_back(path);
        const std::size_t length = path.size();
        for (const auto& entry : listing.entries()) {
            if (entry.name == ".git") continue;  // its own folder is another repository
            path.append("/").append(entry.name);
            if (!output && WorktreeRules::looksPrivate(path)) found.privatePaths.push_back(path);
            if (listing.typeOf(entry) == DT_DIR) {
                if (depth >= maxDepth || spent()) {
                    whole = false;
                } else {
                    const int sub = ::openat(listing.fd(), entry.name.c_str(), folderFlags);
                    whole = visit(sub, device, path, depth + 1, output || isRebuildable(entry.name),
                                  found) &&
                            whole;
                }
            }
            path.resize(length);
        }
        return whole;
    }

    std::size_t entriesLeft_;
    const Clock::time_point deadline_;
    const std::stop_token stop_;
};

}  // namespace

std::map<std::string, Found> look(const fs::path& worktree, const std::vector<std::string>& ignored,
                                  const Bound& bound) {
    std::map<std::string, Found> found;
    const int root = ::open(worktree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    const bool readable = root >= 0 && ::fstat(root, &info) == 0;
    Look look(bound);
    for (const auto& path : ignored) {
        if (!path.ends_with('/')) continue;  // a file
        if (readable) {
            found[path] = look.folder(root, info.st_dev, path);
        } else {
            found[path] = Found{{}, false, {}, {path.substr(0, path.size() - 1)}};
        }
    }
    if (root >= 0) ::close(root);
    return found;
}

}  // namespace corvale::IgnoredLook
