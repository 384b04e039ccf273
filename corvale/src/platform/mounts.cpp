/*
 * Reads the thread's mountinfo table and returns the fifth field of each line, unescaped, as a
 * path, and mountsAtOrBelow filters that list by a folder. isMountRoot reads one statx result;
 * keepsTo fetches such a result for an open descriptor and also compares its device.
 */
#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <sstream>
#include <string>

#include "corvale/files.h"
#include "corvale/paths.h"

namespace corvale::platform {
namespace {

// mountinfo writes space, tab, newline and backslash in a path as a backslash and three octal digits.
std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a space; a backslash without three octal
            // digits after it is copied as it is.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::filesystem::path> mountPoints() {
    // The per-thread table reflects this thread's own mount namespace; the per-process one serves
    // when it can't be read.
    auto table = readFile("/proc/thread-self/mountinfo");
    if (!table) table = readFile("/proc/self/mountinfo");
    std::vector<std::filesystem::path> points;
    if (!table) return points;
    std::istringstream lines(*table);
    for (std::string line; std::getline(lines, line);) {
        // ID, parent ID, major:minor, root, then the mount point.
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // Lines with fewer than five fields, or whose point is not absolute, are skipped.
        if (fields >> id >> parent >> device >> root >> point && point.starts_with("/")) {
            points.emplace_back(unescape(point));
        }
    }
    return points;
}

std::vector<std::filesystem::path> mountsAtOrBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> below;
    for (auto& point : mountPoints()) {
        if (point == folder || liesInside(point, folder)) below.push_back(std::move(point));
    }
    return below;
}

bool isMountRoot(const struct statx& info) {
    // The mask says whether the filesystem reports the attribute at all; without it the bit means
    // nothing, and the answer is false.
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool keepsTo(int folder, dev_t device) {
    struct statx info {};
    return ::statx(folder, "", AT_EMPTY_PATH, STATX_INO, &info) == 0 &&
           ::makedev(info.stx_dev_major, info.stx_dev_minor) == device && !isMountRoot(info);
}

}  // namespace corvale::platform
