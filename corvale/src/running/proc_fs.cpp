/*
 * Reads facts about running processes from Linux /proc and the kernel's socket tables. A ProcDir
 * holds a descriptor on one /proc/PID folder, and every read, link, open and listing goes through
 * it with openat or readlinkat, never by path. Free functions parse status and stat into Basics,
 * the fd links into Descriptors, and a netlink socket-diagnostics dump plus the /proc/net/tcp
 * texts into SocketFacts. The wall-clock boot time lives in one process-wide atomic that
 * refreshBootTime updates; basics adds each process's start ticks to it. This program's own
 * container ids are read once, on the first isContained call.
 */
#include "running/proc_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "corvale/split.h"
#include "corvale/utf8.h"

namespace corvale::procfs {
namespace {

constexpr unsigned long kernelThreadFlag = 0x00200000;  // PF_KTHREAD

// Both parts are summed as seconds: tv_sec 5 and tv_nsec 250000000 give 5.25. t starts zeroed, so
// a failed clock_gettime yields 0.
double seconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class T>
bool number(std::string_view text, T& out, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The fields of stat after the command name, which may itself hold blanks and parentheses.
std::vector<std::string_view> statFields(std::string_view stat) {
    std::vector<std::string_view> fields;
    // The last ')' is used because the name may hold its own. For "12 (a) b) S 1 ...", fields[0]
    // is "S".
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return fields;
    stat.remove_prefix(close + 1);
    while (!stat.empty()) {
        // Blanks and the trailing newline both separate fields, so the line's final newline adds
        // no empty field.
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

// "socket:[N]": the socket's inode.
std::optional<std::uint64_t> socketInode(std::string_view target) {
    constexpr std::string_view prefix = "socket:[";
    if (!target.starts_with(prefix) || !target.ends_with(']')) return std::nullopt;
    std::uint64_t inode = 0;
    // For "socket:[4242]", the substring starts after the prefix and drops the ']', giving "4242".
    // "socket:[]" leaves "", which number rejects.
    if (!number(target.substr(prefix.size(), target.size() - prefix.size() - 1), inode)) return std::nullopt;
    return inode;
}

// "pipe:[N]": the pipe's inode.
std::optional<std::uint64_t> pipeInode(std::string_view target) {
    constexpr std::string_view prefix = "pipe:[";
    if (!target.starts_with(prefix) || !target.ends_with(']')) return std::nullopt;
    std::uint64_t inode = 0;
    if (!number(target.substr(prefix.size(), target.size() - prefix.size() - 1), inode))
        return std::nullopt;
    return inode;
}

bool isTerminal(std::string_view device) {
    // The "/dev/tty" prefix also matches "/dev/tty", "/dev/tty1" and serial lines such as
    // "/dev/ttyS0".
    return device.starts_with("/dev/pts/") || device.starts_with("/dev/tty") || device == "/dev/console";
}

// A socket for the kernel's socket diagnostics; closed at the end.
class DiagSocket {
public:
    // A failed socket leaves fd_ negative. eachUnixSocket checks for that, and the destructor
    // skips the close.
    DiagSocket() : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
        if (fd_ < 0) return;
        const timeval wait{1, 0};  // the kernel answers at once; never hang on it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~DiagSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    DiagSocket(const DiagSocket&) = delete;
    DiagSocket& operator=(const DiagSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Calls visit(inode, name, peer) for each Unix socket of the namespace; false when the dump
// failed.
template <class Visit>
bool eachUnixSocket(Visit visit) {
    const DiagSocket diag;
    if (diag.fd() < 0) return false;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    // The header and the request travel as one struct, so nlmsg_len counts both. NLM_F_DUMP asks
    // for every Unix socket rather than one.
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    // All bits set selects sockets in every state, not only connected ones.
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    // A zeroed sockaddr_nl (pid 0) addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.fd(), &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        return false;
    }
    // The buffer is aligned so the nlmsghdr casts are aligned. A dump can span several recv calls,
    // so the loop runs until NLMSG_DONE arrives.
    alignas(nlmsghdr) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::recv(diag.fd(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // A receive timeout from SO_RCVTIMEO or any other error returns -1, and 0 means end of
        // stream. Either way the dump counts as failed.
        if (got <= 0) return false;
        auto left = static_cast<unsigned int>(got);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE) return true;
            if (header->nlmsg_type == NLMSG_ERROR) return false;
            // Messages too short to hold a unix_diag_msg are skipped rather than read past their
            // end.
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
            // Only the bytes after the fixed message are walked as attributes.
            auto size = static_cast<unsigned int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            std::string_view name;
            // peer stays 0 when the kernel sends no peer attribute, which is how the visitor tells
            // an unconnected socket.
            std::uint32_t peer = 0;
            for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, size);
                 attribute = RTA_NEXT(attribute, size)) {
                const auto* data = static_cast<const char*>(RTA_DATA(attribute));
                const auto length = static_cast<std::size_t>(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME) name = std::string_view(data, length);
                if (attribute->rta_type == UNIX_DIAG_PEER && length >= sizeof peer) std::memcpy(&peer, data, sizeof peer);
            }
            // The visitor is called even when the name is empty and the peer is 0.
            visit(std::uint64_t{socket->udiag_ino}, name, peer);
        }
    }
}

// The N of the /dev/pts/N whose master the descriptor `fd` holds ("tty-index:" in its fdinfo); -1
// when the kernel does not say.
std::int32_t masterIndex(const ProcDir& dir, const std::string& fd) {
    constexpr std::string_view key = "tty-index:";
    // A missing fdinfo file reads as "", so the key is not found and the result is -1.
    const auto info = dir.read(("fdinfo/" + fd).c_str()).value_or("");
    const auto at = info.find(key);
    if (at == std::string::npos) return -1;
    auto value = std::string_view(info).substr(at + key.size());
    // min turns npos into a full-length prefix removal when only blanks follow. "tty-index:\t3\n"
    // leaves "3\n".
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    std::int32_t index = -1;
    // The number ends at the newline, so "3\n" gives 3. Text that is not a number gives -1.
    return number(value.substr(0, value.find('\n')), index) ? index : -1;
}

// The state column is compared as text, so it must match these two upper-case hex digits exactly.
constexpr std::string_view listening = "0A";    // TCP_LISTEN
constexpr std::string_view established = "01";  // TCP_ESTABLISHED

// One line of /proc/net/tcp or tcp6: the addresses as the kernel prints them (hex words), ports,
// state and the socket's inode.
struct TcpRow {
    std::string_view local, remote;
    int localPort = 0, remotePort = 0;
    std::string_view state;
    std::uint64_t inode = 0;
};

// "ADDRESS:PORT" with a hexadecimal port.
bool endpoint(std::string_view text, std::string_view& address, int& port) {
    // The port follows the last colon. "0100007F:1770" gives address "0100007F" and port 0x1770 =
    // 6000.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    address = text.substr(0, colon);
    return number(text.substr(colon + 1), port, 16);
}

std::optional<TcpRow> tcpRow(std::string_view line) {
    std::vector<std::string_view> fields;
    // Fields: [1] local, [2] remote, [3] state, [9] inode. The table's heading line has no colon
    // in fields[1], so endpoint fails and it yields no row.
    for (const auto field : splitNonEmpty(line, ' ')) fields.push_back(field);
    TcpRow row;
    if (fields.size() < 10 || !endpoint(fields[1], row.local, row.localPort) ||
        !endpoint(fields[2], row.remote, row.remotePort) || !number(fields[9], row.inode)) {
        return std::nullopt;
    }
    row.state = fields[3];
    return row;
}

// Whether an address as /proc/net/tcp{,6} prints it (each 32-bit word in the machine's order) is a
// loopback one: 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6.
bool isLoopback(std::string_view hex) {
    // 8 hex digits are an IPv4 address and 32 are an IPv6 one; any other length is not loopback.
    if (hex.size() != 8 && hex.size() != 32) return false;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
        std::uint32_t value = 0;
        if (!number(hex.substr(word * 8, 8), value, 16)) return false;
        // The kernel printed each word as a host-order integer, so copying the parsed value back
        // restores the address's bytes. On a little-endian machine "0100007F" becomes 127, 0, 0,
        // 1.
        std::memcpy(bytes.data() + word * 4, &value, sizeof value);
    }
    if (hex.size() == 8) return bytes[0] == 127;
    const auto zeros = [&](std::size_t count) {
        return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count),
                           [](unsigned char b) { return b == 0; });
    };
    // ::1 is fifteen zero bytes followed by 1.
    if (zeros(15)) return bytes[15] == 1;
    // ::ffff:127.x.y.z is ten zero bytes, two 0xff bytes, then 127.
    return zeros(10) && bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
}

// The fields of status's line `key` ("Uid:"); none when it has no such line.
std::optional<std::vector<std::string_view>> statusLine(std::string_view status,
                                                        std::string_view key) {
    // Only the first line starting with the key is used. Its values are split on tabs and then on
    // blanks.
    for (const auto line : splitLines(status)) {
        if (!line.starts_with(key)) continue;
        std::vector<std::string_view> fields;
        for (const auto field : splitNonEmpty(line.substr(key.size()), '\t')) {
            for (const auto word : splitNonEmpty(field, ' ')) fields.push_back(word);
        }
        return fields;
    }
    return std::nullopt;
}

std::optional<std::array<uid_t, 3>> statusUids(std::string_view status) {
    const auto fields = statusLine(status, "Uid:");
    std::array<uid_t, 3> uids{};
    // The Uid line is expected to hold at least real, effective and saved ids; any further value
    // is ignored.
    if (!fields || fields->size() < 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!number((*fields)[i], uids[i])) return std::nullopt;
    }
    return uids;
}

bool isHex(char c) {
    // Lower-case only, so an upper-case digit ends a run in containerIds.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Our own cgroups' container ids, read once: a container this program runs in holds every process
// it sees.
const std::vector<std::string>& ownContainerIds() {
    // This function-local static is filled once, on first call. An unreadable own cgroup file
    // gives no ids.
    static const std::vector<std::string> ids =
        containerIds(ProcDir(::getpid()).read("cgroup").value_or(""));
    return ids;
}

double bootNow() {
    // Wall time now minus the time since boot is the wall time of boot.
    return seconds(CLOCK_REALTIME) - seconds(CLOCK_BOOTTIME);
}

std::atomic<double>& keptBoot() {
    // Initialised on first use with the boot time as computed then.
    static std::atomic<double> boot{bootNow()};
    return boot;
}

}  // namespace

ProcDir::ProcDir(std::int32_t pid) {
    // A pid of zero or below leaves fd_ at -1, so every later read, link or listing returns none
    // or empty.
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
    // Reads in chunks until end of file or until the limit is reached. One chunk may overshoot,
    // which the resize trims: with a limit of 10000, two 8192-byte reads stop at 16384 and are cut
    // to 10000.
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Any error other than EINTR discards the bytes read so far and yields none.
        if (n < 0) failed = true;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

int ProcDir::open(const char* name, int flags) const {
    return fd_ < 0 ? -1 : ::openat(fd_, name, flags | O_CLOEXEC);
}

std::optional<std::string> ProcDir::link(const char* name) const {
    if (fd_ < 0) return std::nullopt;
    std::vector<char> buffer(4096);
    for (;;) {
        // readlinkat adds no NUL and truncates silently. A result filling the whole buffer may be
        // cut, so the buffer doubles from 4096 and gives up past 1 MiB.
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
    // fdopendir takes over `folder` on success, so closedir closes it; only on failure is it
    // closed by hand.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder), ::closedir);
    if (!listing) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        // Any name starting with a dot is skipped. The folder descriptor is passed on so visitors
        // can resolve entries relative to it.
        if (entry->d_name[0] != '.') visit(folder, entry->d_name);
    }
}

std::vector<std::string> ProcDir::entries(const char* name) const {
    std::vector<std::string> names;
    each(name, [&](int, const char* entry) { names.emplace_back(entry); });
    return names;
}

void ProcDir::eachLink(const char* name,
                       const std::function<void(std::string_view, std::string_view)>& visit) const {
    each(name, [&](int folder, const char* entry) {
        char target[64];
        const ssize_t n = ::readlinkat(folder, entry, target, sizeof target);
        // A target of 64 bytes or more may be truncated, so it is skipped. So are unreadable
        // links.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return;
        visit(entry, std::string_view(target, static_cast<std::size_t>(n)));
    });
}

std::optional<Basics> basics(const ProcDir& dir) {
    const auto status = dir.read("status");
    const auto stat = dir.read("stat");
    // Both files come through the same handle, so they describe the same process.
    if (!status || !stat) return std::nullopt;
    return basics(*status, *stat);
}

std::optional<Basics> basics(const std::string& status, std::string_view stat) {
    const auto uids = statusUids(status);
    const auto fields = statFields(stat);
    // Field 3 (state) is the first after the name; 4 is the parent, 9 the flags, 22 the start.
    // 5 the process group, 6 the session, 7 the controlling terminal, 8 its foreground group.
    if (!uids || fields.size() < 20) return std::nullopt;
    Basics b;
    b.uids = *uids;
    unsigned long flags = 0;
    // fields[i] is stat field i+3. The flags (field 9) are therefore fields[6] and the start
    // (field 22) fields[19], which the size check of 20 makes present.
    if (!number(fields[1], b.ppid) || !number(fields[2], b.pgid) || !number(fields[3], b.sid) ||
        !number(fields[4], b.tty) || !number(fields[5], b.tpgid) || !number(fields[6], flags) ||
        !number(fields[19], b.startTicks)) {
        return std::nullopt;
    }
    // Z marks a zombie and X or x a dead task.
    b.ended = fields[0] == "Z" || fields[0] == "X" || fields[0] == "x";
    b.kernelThread = (flags & kernelThreadFlag) != 0;
    // sysconf is asked once. If it fails, 100 ticks per second is assumed: 12345 ticks then put
    // the start 123.45 s after boot.
    static const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    b.started = bootTime() +
                static_cast<double>(b.startTicks) / (ticksPerSecond > 0 ? ticksPerSecond : 100.0);
    if (const auto tracer = statusLine(status, "TracerPid:"); tracer && !tracer->empty()) {
        // A TracerPid that fails to parse leaves tracer at 0.
        number(tracer->front(), b.tracer);
    }
    const auto nspid = statusLine(status, "NSpid:");
    b.nestedPidNamespace = nspid && nspid->size() > 1;
    return b;
}

std::string executable(const ProcDir& dir) {
    auto path = dir.link("exe");
    if (!path) return "";
    constexpr std::string_view deleted = " (deleted)";
    // The mark is stripped only when something precedes it, so a path that is exactly " (deleted)"
    // stays as it is.
    if (path->size() > deleted.size() && path->ends_with(deleted)) path->resize(path->size() - deleted.size());
    return decodeUtf8Lossy(*path);
}

std::vector<std::string> commandLine(const ProcDir& dir) {
    std::vector<std::string> args;
    // cmdline is read up to argumentLimit bytes and split on its NULs.
    if (const auto cmdline = dir.read("cmdline", argumentLimit)) {
        for (const auto arg : splitFields(*cmdline, '\0')) args.push_back(decodeUtf8Lossy(arg));
    }
    return args;
}

Descriptors descriptors(const ProcDir& dir) {
    Descriptors held;
    dir.eachLink("fd", [&](std::string_view fd, std::string_view target) {
        // Descriptors 0, 1 and 2 go to `standard`; the rest go to `other`.
        auto& kind = fd == "0" || fd == "1" || fd == "2" ? held.standard : held.other;
        if (target == "/dev/ptmx" || target == "/dev/pts/ptmx") {
            held.ptmx.emplace_back(fd);
        } else if (const auto inode = socketInode(target)) {
            held.sockets.push_back(*inode);
            kind.push_back(*inode);
        } else if (const auto pipe = pipeInode(target)) {
            // A pipe's inode gets the top bit set so it cannot equal a socket's inode in the same
            // list.
            kind.push_back(*pipe | pipeTag);
        } else if (fd == "0") {
            held.inputIsTerminal = isTerminal(target);
            held.inputIsPty = target.starts_with("/dev/pts/");
        }
    });
    return held;
}

std::vector<std::int32_t> ptyMasters(const ProcDir& dir, const Descriptors& held) {
    std::vector<std::int32_t> indices;
    // One index per ptmx descriptor, in the same order, with -1 kept where fdinfo gives none.
    for (const auto& fd : held.ptmx) indices.push_back(masterIndex(dir, fd));
    return indices;
}

std::optional<std::int32_t> ptyIndex(std::int32_t tty) {
    constexpr std::uint32_t firstSlaveMajor = 136, lastSlaveMajor = 143;  // UNIX98 pseudo-terminal slaves
    const auto device = static_cast<std::uint32_t>(tty);
    // The device number carries the major in bits 8-19 and the minor in bits 0-7 and 20-31. tty
    // 34818 (0x8802) gives major 136, minor 2, so index 2. Major 137, minor 5 gives 261.
    const std::uint32_t major = (device >> 8) & 0xfff;
    const std::uint32_t minor = (device & 0xff) | ((device >> 12) & 0xfff00);
    if (major < firstSlaveMajor || major > lastSlaveMajor) return std::nullopt;
    return static_cast<std::int32_t>((major - firstSlaveMajor) * 256 + minor);
}

std::optional<std::vector<std::int32_t>> children(const ProcDir& dir) {
    // Each thread lists only the children it created, so the lists of every task are joined.
    const auto tasks = dir.entries("task");
    if (tasks.empty()) return std::nullopt;
    std::vector<std::int32_t> pids;
    for (const auto& task : tasks) {
        const auto listed = dir.read(("task/" + task + "/children").c_str());
        // One unreadable list fails the whole answer rather than giving a partial one.
        if (!listed) return std::nullopt;
        for (const auto field : splitNonEmpty(*listed, ' ')) {
            std::int32_t pid = 0;
            // The last field may carry the file's newline, so it is cut there.
            const auto text = field.substr(0, field.find('\n'));
            if (!text.empty() && number(text, pid)) pids.push_back(pid);
        }
    }
    return pids;
}

bool isDisplaySocket(std::string_view address) {
    if (address.starts_with('\0')) address.remove_prefix(1);  // abstract
    address = address.substr(0, address.find('\0'));          // a path may come with its padding
    constexpr std::string_view x11 = "/tmp/.X11-unix/X";
    if (address.starts_with(x11)) {
        const auto display = address.substr(x11.size());
        // "/tmp/.X11-unix/X0" matches. "/tmp/.X11-unix/X" and "/tmp/.X11-unix/Xa" do not.
        return !display.empty() && display.find_first_not_of("0123456789") == std::string_view::npos;
    }
    const auto slash = address.rfind('/');
    const auto name = slash == std::string_view::npos ? address : address.substr(slash + 1);
    // "wayland-0" matches. "wayland-" (only 8 characters) and "wayland-0.lock" do not.
    return name.starts_with("wayland-") && name.size() > 8 && !name.ends_with(".lock");
}

SocketFacts socketFacts() {
    SocketFacts facts;
    const bool read =
        eachUnixSocket([&](std::uint64_t inode, std::string_view name, std::uint32_t peer) {
            // Unconnected sockets carry no peer, so they are left out of both maps.
            if (peer == 0) return;
            facts.peers[inode] = peer;
            // The peer of a socket bound to a display address is recorded as the display's client
            // end.
            if (isDisplaySocket(name)) facts.display.insert(peer);
        });
    // A failed dump drops whatever was gathered before the failure, so neither map is partial.
    if (!read) facts = {};
    // The TCP clients are added even when the Unix dump failed.
    facts.display.merge(tcpDisplayClients(tcpTables()));
    return facts;
}

void addListening(std::string_view table, std::unordered_map<std::uint64_t, int>& ports) {
    for (const auto line : splitLines(table)) {
        const auto row = tcpRow(line);
        // Only listening rows with a nonzero inode count; a later row with the same inode
        // overwrites the earlier one.
        if (row && row->state == listening && row->inode != 0) ports[row->inode] = row->localPort;
    }
}

std::vector<std::string> tcpTables() {
    std::vector<std::string> tables;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        // A table that cannot be opened gives an empty stream, so its text is "".
        std::ifstream in(table);
        tables.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tables;
}

std::unordered_map<std::uint64_t, int> listeningPorts() {
    std::unordered_map<std::uint64_t, int> ports;
    for (const auto& table : tcpTables()) addListening(table, ports);
    return ports;
}

Inodes tcpDisplayClients(const std::vector<std::string>& tables) {
    constexpr int firstDisplay = 6000, lastDisplay = 6063;
    std::vector<TcpRow> rows;
    std::set<int> served;  // display ports something here listens on
    for (const auto& table : tables) {
        for (const auto line : splitLines(table)) {
            const auto row = tcpRow(line);
            if (!row) continue;
            // The served ports are gathered from both tables before any connection is judged,
            // because an IPv4 client may reach a port whose listener sits in tcp6.
            if (row->state == listening && row->localPort >= firstDisplay && row->localPort <= lastDisplay) {
                served.insert(row->localPort);
            }
            if (row->state == established) rows.push_back(*row);
        }
    }
    Inodes clients;
    for (const auto& row : rows) {
        if (row.inode != 0 && served.contains(row.remotePort) &&
            (isLoopback(row.remote) || row.remote == row.local)) {
            clients.insert(row.inode);
        }
    }
    return clients;
}

bool leadsSession(std::int32_t pid) {
    const auto facts = basics(ProcDir(pid));
    // A session leader's session id equals its pid. An unreadable or ended process does not count.
    return facts && !facts->ended && facts->sid == pid;
}

std::vector<std::string> containerIds(std::string_view cgroups) {
    constexpr std::size_t idLength = 64;
    std::vector<std::string> ids;
    std::size_t run = 0;
    // The loop runs one step past the end so a run that ends the text is still checked. Exactly 64
    // digits count: a run of 65 yields nothing.
    for (std::size_t i = 0; i <= cgroups.size(); ++i) {
        if (i < cgroups.size() && isHex(cgroups[i])) {
            ++run;
            continue;
        }
        if (run == idLength) ids.emplace_back(cgroups.substr(i - run, run));
        run = 0;
    }
    return ids;
}

bool isContained(const ProcDir& dir, const Basics& basics) {
    // A deeper pid namespace counts as contained without looking at cgroups.
    if (basics.nestedPidNamespace) return true;
    const auto& own = ownContainerIds();
    const auto ids = containerIds(dir.read("cgroup").value_or(""));
    // Contained when any id names a container outside this program's; a process with no ids is not
    // contained.
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return std::find(own.begin(), own.end(), id) == own.end();
    });
}

bool readsKeys(const ProcDir& dir, const Basics& basics, const Descriptors& held) {
    // Only a process whose input is a pty slave and whose group is the terminal's foreground group
    // is examined.
    if (!held.inputIsPty || basics.tpgid <= 0 || basics.tpgid != basics.pgid) return false;
    // Opening the terminal again neither makes it ours (O_NOCTTY) nor waits on it.
    const int fd = dir.open("fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios mode{};
    const bool read = ::tcgetattr(fd, &mode) == 0;
    ::close(fd);
    // With ICANON clear the terminal hands over each key at once, not line by line. A failed
    // tcgetattr gives false.
    return read && (mode.c_lflag & ICANON) == 0;
}

Date bootTime() {
    return keptBoot().load();
}

void refreshBootTime() {
    // The two clocks are read one after the other, so the difference wavers by a little; only a
    // step of the wall clock moves it by more.
    constexpr double step = 0.25;
    const double now = bootNow();
    // With 1000.0 kept, a new value of 1000.1 is ignored, while 1003.0 replaces it.
    if (std::abs(now - keptBoot().load()) > step) keptBoot().store(now);
}

}  // namespace corvale::procfs
