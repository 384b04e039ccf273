#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvale {

// What is open in the user's processes or mounted into running containers, each with all its
// ancestor folders, so one set lookup tells whether anything inside a folder is in use. When the
// snapshot is not known to be complete (`known` false), everything counts as in use.
struct InUse {
    InUse() = default;
    // Inserts every absolute path and its ancestors ("/" never); relative paths are ignored.
    InUse(const std::vector<std::string>& openPaths, bool known);

    // Takes a snapshot now: the open files of the user's processes (lsof) and the paths running
    // containers use (docker).
    static InUse current();

    // Whether the path (links resolved) is in use or holds something in use; true for everything
    // when the snapshot is not known. A file open under a path too long to read is looked for by
    // its inode below a folder on its device; a folder where that look can't finish counts as in
    // use.
    bool touches(const std::filesystem::path& path) const;
    // Why the item named `name` counts as in use: open or mounted, or, when Docker alone kept the
    // snapshot from being known, that Docker did not answer.
    std::string inUseReason(const std::string& name) const;
    // For a scan: that Docker is why nothing in use could be told apart; none otherwise.
    std::optional<std::string> dockerDoubt() const;

    // A file open where its path can't be read (longer than the system's path limit).
    struct Unnamed {
        dev_t device;
        ino_t inode;
        bool operator==(const Unnamed&) const = default;
    };

    std::unordered_set<std::string> folders;
    bool known = false;
    // Not known only because the container engine did not answer in time.
    bool dockerSilent = false;
    std::vector<Unnamed> unnamed;
};

}  // namespace corvale
