/*
 * Builds the ordered list of folders searched for programs. Extra folders added at run time come
 * first, newest first. The discovered path follows: fixed folders, then the login shell's PATH,
 * then well-known tool folders that exist, with duplicates dropped so the first place wins.
 * Discovery runs the login shell once with a 3-second limit and caches the result;
 * overrideDiscoveredPath replaces that cache. Each list has its own mutex, and effectivePath takes
 * them one after the other, never together.
 */
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "corvale/paths.h"
#include "corvale/shell.h"
#include "corvale/utf8.h"
#include "foundation/shell_internal.h"
#include "platform/process.h"
#include "platform/user.h"

namespace corvale::Shell {
namespace fs = std::filesystem;
namespace {

// The extra folders, oldest first (the search path takes the newest first), and the same as a set,
// so that adding one is a constant step however many there are.
std::mutex extrasLock;
std::vector<std::string> extras;
std::unordered_set<std::string> extrasSeen;

std::mutex discoveredLock;  // held through the one discovery, so concurrent first readers wait
std::optional<std::vector<std::string>> discovered;

// Trailing slashes are dropped except that of "/", so "/usr/bin//" gives "/usr/bin".
std::string folder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An existing non-folder stands for its parent folder; a path that can't be stated is taken as a
// folder itself.
std::string searchFolder(const fs::path& url) {
    struct stat info {};
    const bool isFile = ::stat(url.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    return folder(isFile ? url.parent_path().string() : url.string());
}

// Keeps the first of each repeated entry, in order.
std::vector<std::string> unique(std::vector<std::string> list) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> result;
    for (auto& item : list) {
        if (seen.insert(item).second) result.push_back(std::move(item));
    }
    return result;
}

constexpr std::size_t pipeRound = 1 << 20;  // read per round, so a flood cannot hold the loop
constexpr std::size_t outputKept = 1 << 20;  // of the end of the output: the PATH is its last line

// Appends what the non-blocking pipe holds now, up to a round's worth; false once it has reached
// its end or failed.
bool readAvailable(int fd, std::string& output) {
    char buffer[4096];
    for (std::size_t round = 0; round < pipeRound;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of the pipe or a real error gives false. EAGAIN (drained for now) and EINTR give
        // true, so polling goes on.
        if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
        output.append(buffer, static_cast<std::size_t>(n));
        round += static_cast<std::size_t>(n);
        // Trimming waits until the output passes twice the kept size and then keeps its last 1
        // MiB, so erasing happens seldom rather than on every read.
        if (output.size() > 2 * outputKept) output.erase(0, output.size() - outputKept);
    }
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::vector<std::string> effectivePath() {
    std::vector<std::string> path;
    {
        std::lock_guard lock(extrasLock);
        // extrasLock is released before discovery, which may run the login shell, so adding
        // folders never waits on that.
        path.assign(extras.rbegin(), extras.rend());
    }
    for (auto& entry : discoveredPath()) path.push_back(std::move(entry));
    return unique(std::move(path));
}

void addSearchFolder(const fs::path& url) {
    const std::string f = searchFolder(url);
    if (!f.starts_with("/")) return;
    std::lock_guard lock(extrasLock);
    // Duplicates are ignored, so a folder keeps the place it was first added at.
    if (extrasSeen.insert(f).second) extras.push_back(f);
}

std::vector<fs::path> extraFolders() {
    std::lock_guard lock(extrasLock);
    return {extras.rbegin(), extras.rend()};
}

void setExtraFolders(const std::vector<fs::path>& urls) {
    std::vector<std::string> list;
    for (const auto& url : urls) {
        std::string f = searchFolder(url);
        if (f.starts_with("/")) list.push_back(std::move(f));
    }
    // urls come newest first, as extraFolders returns them. The first repeat is kept, then the
    // list is reversed into the stored oldest-first order.
    list = unique(std::move(list));
    std::reverse(list.begin(), list.end());
    std::lock_guard lock(extrasLock);
    extrasSeen = {list.begin(), list.end()};
    extras = std::move(list);
}

std::vector<std::string> discoveredPath() {
    std::lock_guard lock(discoveredLock);
    if (!discovered) {
        // Only the first caller runs the shell; later ones get the cached list, even when the
        // shell gave no path.
        discovered = searchPath(homeFolder(), loginShellPath(loginShell(), 3.0));
    }
    return *discovered;
}

void overrideDiscoveredPath(std::vector<std::string> path) {
    std::lock_guard lock(discoveredLock);
    discovered = std::move(path);
}

std::string loginShell() {
    if (const char* shell = std::getenv("SHELL"); shell && shell[0] == '/') return shell;
    if (const auto user = platform::currentUser(); user && user->shell.starts_with("/")) return user->shell;
    return "/bin/sh";
}

std::optional<std::string> loginShellPath(const std::string& shell, double timeout) {
    // printf %s prints PATH with no newline, so PATH is the text after the last newline of
    // whatever the login profile printed.
    platform::SpawnSpec spec{shell, {"-lc", "printf %s \"$PATH\""}, detail::inheritedEnvironmentForTools(),
                             std::nullopt, platform::Stream::null, platform::Stream::pipe,
                             platform::Stream::null};
    auto spawned = platform::Child::spawn(spec);
    auto* child = std::get_if<platform::Child>(&spawned);
    if (!child) return std::nullopt;

    // Read while waiting for the shell to exit, so a profile that prints more than a pipe holds
    // cannot stall it. Its exit ends the wait even while a background job it started holds the pipe.
    const auto deadline = platform::deadlineAfter(timeout);
    std::string output;
    while (!child->hasExited()) {
        const int wait = platform::millisecondsUntil(deadline);
        if (wait == 0) {
            // Past the deadline the shell is stopped with half a second's grace, and no path is
            // returned.
            child->stop(0.5);
            return std::nullopt;
        }
        std::array<pollfd, 2> fds{};
        int count = 0;
        for (const int fd : {child->output(), child->exitFd()}) {
            if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
        }
        const bool seesExit = child->exitFd() >= 0;
        ::poll(fds.data(), count, seesExit ? wait : std::min(wait, 10));
        // Once the pipe ends or fails it is closed, and later polls watch only for the exit.
        if (child->output() >= 0 && !readAvailable(child->output(), output)) child->closeOutput();
    }
    // What the shell printed is in the pipe by now; nothing more is waited for.
    if (child->output() >= 0) readAvailable(child->output(), output);
    // A non-zero exit status discards whatever was printed.
    if (child->reap() != 0) return std::nullopt;

    const std::string text = decodeUtf8Lossy(output);
    const auto newline = text.rfind('\n');
    std::string last = newline == std::string::npos ? text : text.substr(newline + 1);
    if (last.empty()) return std::nullopt;
    return last;
}

std::vector<std::string> searchPath(const fs::path& home, const std::optional<std::string>& loginPath) {
    std::vector<std::string> result = fixedPath(home);
    const std::string login = loginPath.value_or("");
    std::size_t start = 0;
    // Splits on ':' and skips empty and relative pieces: "/usr/bin::bin:/opt/x/" adds "/usr/bin"
    // and "/opt/x". The <= lets the piece after the final colon be read.
    while (start <= login.size()) {
        std::size_t end = login.find(':', start);
        if (end == std::string::npos) end = login.size();
        if (end > start) {
            std::string piece = folder(login.substr(start, end - start));
            if (piece.starts_with("/")) result.push_back(std::move(piece));
        }
        start = end + 1;
    }
    for (auto& entry : wellKnown(home)) result.push_back(std::move(entry));
    // The order is fixed folders, then the login PATH, then well-known folders; unique keeps each
    // folder at its first place.
    return unique(std::move(result));
}

std::vector<std::string> fixedPath(const fs::path& home) {
    const std::string h = folder(home.string());
    return {"/opt/homebrew/bin",
            "/home/linuxbrew/.linuxbrew/bin",
            "/usr/local/bin",
            h + "/.local/bin",
            h + "/.claude/local",
            h + "/.docker/bin",
            "/usr/bin",
            "/bin",
            "/usr/sbin",
            "/sbin",
            "/snap/bin"};
}

std::vector<std::string> wellKnown(const fs::path& home) {
    std::vector<std::string> candidates;
    for (const char* relative : {".volta/bin", ".bun/bin", "Library/pnpm", ".local/share/pnpm",
                                 ".local/share/mise/shims", ".asdf/shims", ".npm-global/bin", ".yarn/bin"}) {
        candidates.push_back(folder((home / relative).string()));
    }
    for (auto& v : versions(home, ".nvm/versions/node", "bin")) candidates.push_back(std::move(v));
    for (auto& v : versions(home, ".local/share/fnm/node-versions", "installation/bin")) {
        candidates.push_back(std::move(v));
    }
    std::vector<std::string> result;
    for (auto& c : candidates) {
        // Only candidates that exist as folders, following links, are kept.
        if (isDirectory(c)) result.push_back(std::move(c));
    }
    return result;
}

std::vector<std::string> versions(const fs::path& home, const std::string& versionsDir, const std::string& bin) {
    const fs::path root = home / versionsDir;
    std::vector<std::string> names;
    std::error_code error;
    // A missing or unreadable versions folder yields no entries.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(".")) names.push_back(std::move(name));
    }
    // Sorted descending by numericLess, so the newest version's bin comes first: v20.1.0 before
    // v18.19.0.
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return numericLess(b, a); });
    std::vector<std::string> result;
    for (const auto& name : names) result.push_back(folder((root / name / bin).string()));
    return result;
}

// Natural order: runs of digits compare by value, ignoring leading zeros, and other bytes by
// unsigned value. "v18.2.0" sorts before "v18.10.1", because 2 has fewer digits than 10. "07" and
// "7" compare equal and the scan goes on.
bool numericLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            std::string_view da(a.data() + i, ei - i), db(b.data() + j, ej - j);
            while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one side runs out, the side with less left is less, so "1.2" sorts before "1.2.3";
    // equal strings give false.
    return a.size() - i < b.size() - j;
}

}  // namespace corvale::Shell
