#include "running/proc_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "corvale/split.h"
#include "corvale/utf8.h"

namespace corvale::procfs {
namespace {

constexpr unsigned long kernelThreadFlag = 0x00200000;  // PF_KTHREAD

double seconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class T>
bool number(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// The fields of stat after the command name, which may itself hold blanks and parentheses.
std::vector<std::string_view> statFields(std::string_view stat) {
    std::vector<std::string_view> fields;
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return fields;
    stat.remove_prefix(close + 1);
    while (!stat.empty()) {
        const auto start = stat.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        stat.remove_prefix(start);
        const auto end = stat.find_first_of(" \n");
        fields.push_back(stat.substr(0, end));
        if (end == std::string_view::npos) break;
        stat.remove_prefix(end);
    }
    return fields;
}

// The descriptors open on the pseudo-terminal multiplexer: each holds one master.
std::vector<std::string> ptmxDescriptors(const ProcDir& dir) {
    return dir.linksTo("fd", {"/dev/ptmx", "/dev/pts/ptmx"});
}

// The N of the /dev/pts/N whose master the descriptor `fd` holds ("tty-index:" in its fdinfo); -1
// when the kernel does not say.
std::int32_t masterIndex(const ProcDir& dir, const std::string& fd) {
    constexpr std::string_view key = "tty-index:";
    const auto info = dir.read(("fdinfo/" + fd).c_str()).value_or("");
    const auto at = info.find(key);
    if (at == std::string::npos) return -1;
    auto value = std::string_view(info).substr(at + key.size());
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    std::int32_t index = -1;
    return number(value.substr(0, value.find('\n')), index) ? index : -1;
}

std::optional<std::array<uid_t, 3>> statusUids(const std::string& status) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::array<uid_t, 3> uids{};
        if (fields >> uids[0] >> uids[1] >> uids[2]) return uids;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

ProcDir::ProcDir(std::int32_t pid) {
    if (pid <= 0) return;
    const std::string path = "/proc/" + std::to_string(pid);
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ProcDir::~ProcDir() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> ProcDir::read(const char* name, std::size_t limit) const {
    if (fd_ < 0) return std::nullopt;
    const int fd = ::openat(fd_, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char chunk[8192];
    bool failed = false;
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

std::optional<std::string> ProcDir::link(const char* name) const {
    if (fd_ < 0) return std::nullopt;
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlinkat(fd_, name, buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        if (buffer.size() >= 1 << 20) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

template <class Visit>
void ProcDir::each(const char* name, Visit visit) const {
    if (fd_ < 0) return;
    const int folder = ::openat(fd_, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder), ::closedir);
    if (!listing) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        if (entry->d_name[0] != '.') visit(folder, entry->d_name);
    }
}

std::vector<std::string> ProcDir::entries(const char* name) const {
    std::vector<std::string> names;
    each(name, [&](int, const char* entry) { names.emplace_back(entry); });
    return names;
}

std::vector<std::string> ProcDir::linksTo(const char* name, std::initializer_list<std::string_view> targets) const {
    std::vector<std::string> found;
    each(name, [&](int folder, const char* entry) {
        char target[64];  // longer targets match none of ours
        const ssize_t n = ::readlinkat(folder, entry, target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return;
        const std::string_view link(target, static_cast<std::size_t>(n));
        if (std::find(targets.begin(), targets.end(), link) != targets.end()) found.emplace_back(entry);
    });
    return found;
}

std::optional<Basics> basics(const ProcDir& dir) {
    const auto status = dir.read("status");
    const auto stat = dir.read("stat");
    if (!status || !stat) return std::nullopt;
    return basics(*status, *stat);
}

std::optional<Basics> basics(const std::string& status, std::string_view stat) {
    const auto uids = statusUids(status);
    const auto fields = statFields(stat);
    // Field 3 (state) is the first after the name; 4 is the parent, 9 the flags, 22 the start.
    // 5 the process group, 6 the session, 7 the controlling terminal.
    if (!uids || fields.size() < 20) return std::nullopt;
    Basics b;
    b.uids = *uids;
    unsigned long flags = 0;
    unsigned long long ticks = 0;
    if (!number(fields[1], b.ppid) || !number(fields[2], b.pgid) || !number(fields[3], b.sid) ||
        !number(fields[4], b.tty) || !number(fields[6], flags) || !number(fields[19], ticks)) {
        return std::nullopt;
    }
    b.ended = fields[0] == "Z" || fields[0] == "X" || fields[0] == "x";
    b.kernelThread = (flags & kernelThreadFlag) != 0;
    static const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    b.started = bootTime() + static_cast<double>(ticks) / (ticksPerSecond > 0 ? ticksPerSecond : 100.0);
    return b;
}

std::string executable(const ProcDir& dir) {
    auto path = dir.link("exe");
    if (!path) return "";
    constexpr std::string_view deleted = " (deleted)";
    if (path->size() > deleted.size() && path->ends_with(deleted)) path->resize(path->size() - deleted.size());
    return decodeUtf8Lossy(*path);
}

std::vector<std::string> commandLine(const ProcDir& dir) {
    std::vector<std::string> args;
    if (const auto cmdline = dir.read("cmdline", argumentLimit)) {
        for (const auto arg : splitFields(*cmdline, '\0')) args.push_back(decodeUtf8Lossy(arg));
    }
    return args;
}

std::vector<std::int32_t> ptyMasters(const ProcDir& dir) {
    std::vector<std::int32_t> indices;
    for (const auto& fd : ptmxDescriptors(dir)) indices.push_back(masterIndex(dir, fd));
    return indices;
}

bool holdsPtyMaster(const ProcDir& dir) { return !ptmxDescriptors(dir).empty(); }

std::optional<std::int32_t> ptyIndex(std::int32_t tty) {
    constexpr std::uint32_t firstSlaveMajor = 136, lastSlaveMajor = 143;  // UNIX98 pseudo-terminal slaves
    const auto device = static_cast<std::uint32_t>(tty);
    const std::uint32_t major = (device >> 8) & 0xfff;
    const std::uint32_t minor = (device & 0xff) | ((device >> 12) & 0xfff00);
    if (major < firstSlaveMajor || major > lastSlaveMajor) return std::nullopt;
    return static_cast<std::int32_t>((major - firstSlaveMajor) * 256 + minor);
}

bool hasChildren(const ProcDir& dir) {
    const auto tasks = dir.entries("task");
    if (tasks.empty()) return true;
    for (const auto& task : tasks) {
        const auto children = dir.read(("task/" + task + "/children").c_str());
        if (!children || children->find_first_not_of(" \n") != std::string::npos) return true;
    }
    return false;
}

Date bootTime() {
    static const Date boot = seconds(CLOCK_REALTIME) - seconds(CLOCK_BOOTTIME);
    return boot;
}

}  // namespace corvale::procfs
