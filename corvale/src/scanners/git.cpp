#include "corvale/git.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "corvale/disk.h"
#include "corvale/files.h"
#include "corvale/utf8.h"

namespace corvale::Git {
namespace fs = std::filesystem;

namespace {
constexpr double gitTimeout = 60;
constexpr std::size_t gitFileLimit = 64 * 1024;        // a .git file holds one short line
constexpr std::size_t packedRefsLimit = 16 << 20;      // beyond this, git is asked
constexpr std::string_view remote = "origin";

bool isValidUtf8(std::string_view bytes) { return decodeUtf8Lossy(bytes) == bytes; }

bool absent(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// The git folder of a main checkout whose refs are loose files and one packed-refs file, as git
// keeps them unless told otherwise; none where git may look elsewhere (another ref store, a shared
// git folder, a git folder or namespace named by the environment).
std::optional<fs::path> plainRefs(const fs::path& folder) {
    for (const char* name : {"GIT_DIR", "GIT_COMMON_DIR", "GIT_NAMESPACE"}) {
        if (std::getenv(name)) return std::nullopt;
    }
    const fs::path dir = folder / ".git";
    if (!isRealDirectory(dir) || !absent(dir / "commondir") || !absent(dir / "reftable")) return std::nullopt;
    const auto config = readFile(dir / "config", gitFileLimit);
    if (!config) return std::nullopt;
    std::string lower(*config);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("refstorage") != std::string::npos) return std::nullopt;
    return dir;
}

// Whether git certainly knows no ref of the remote: its symbolic HEAD is a loose file when it exists,
// and "origin/NAME" is looked up as NAME's own path and under refs, refs/tags, refs/heads and
// refs/remotes, loose or packed.
bool lacksRemoteHead(const fs::path& dir) { return absent(dir / "refs/remotes" / remote / "HEAD"); }

bool lacksRemote(const fs::path& dir) {
    for (const char* under : {"", "refs", "refs/tags", "refs/heads", "refs/remotes"}) {
        if (!absent(dir / under / remote)) return false;
    }
    if (absent(dir / "packed-refs")) return true;
    const auto packed = readFile(dir / "packed-refs", packedRefsLimit);
    return packed && packed->size() < packedRefsLimit && packed->find(std::string(remote) + "/") == std::string::npos;
}
}  // namespace

CommandResult run(const fs::path& folder, const std::vector<std::string>& args, double timeout) {
    if (!isRepository(folder))
        return {128, "", "fatal: not a git repository: " + folder.string(), false};
    std::vector<std::string> full{"-C", folder.string(), "-c", "core.fsmonitor=false"};
    full.insert(full.end(), args.begin(), args.end());
    return Shell::run("git", full, timeout);
}

std::optional<fs::path> gitDir(const fs::path& folder) {
    const fs::path dotGit = folder / ".git";
    if (isRealDirectory(dotGit)) return dotGit;
    const auto text = readFile(dotGit, gitFileLimit);
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    constexpr std::string_view prefix = "gitdir:";
    if (!text->starts_with(prefix)) return std::nullopt;
    const fs::path target(std::string(trimWhitespace(std::string_view(*text).substr(prefix.size()))));
    if (target.empty()) return std::nullopt;
    return target.is_absolute() ? target : fs::absolute(folder) / target;
}

bool readableHead(const fs::path& gitDir) {
    struct stat info {};
    return ::lstat((gitDir / "HEAD").c_str(), &info) == 0 &&
           (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

bool isRepository(const fs::path& folder) {
    struct stat info {};
    if (::lstat((folder / ".git").c_str(), &info) != 0 && errno == ENOENT) return true;
    const auto dir = gitDir(folder);
    if (!dir || !readableHead(*dir)) return false;
    const auto common = readFile(*dir / "commondir", gitFileLimit);
    if (!common) return absent(*dir / "commondir");
    const fs::path shared(std::string(trimWhitespace(*common)));
    return readableHead(shared.is_absolute() ? shared : *dir / shared);
}

std::optional<Date> lastActivity(const fs::path& folder) {
    const auto dir = gitDir(folder);
    if (!dir) return std::nullopt;
    std::optional<Date> newest;
    for (const auto& file : {*dir / "logs/HEAD", *dir / "HEAD"}) {
        if (const auto date = modified(file)) newest = std::max(newest.value_or(*date), *date);
    }
    return newest;
}

// A question whose answer the git folder already gives as "no" is not put to git.
std::optional<std::string> defaultBranch(const fs::path& folder) {
    const auto refs = plainRefs(folder);
    if (!refs || !lacksRemoteHead(*refs)) {
        const auto remoteHead =
            run(folder, {"symbolic-ref", "-q", "--short", "refs/remotes/origin/HEAD"}, gitTimeout);
        if (remoteHead.ok()) {
            if (const auto lines = remoteHead.lines(); !lines.empty()) return lines.front();
        }
    }
    const bool noRemote = refs && lacksRemote(*refs);
    for (const std::string candidate : {"origin/main", "origin/master", "main", "master"}) {
        if (noRemote && candidate.starts_with(remote)) continue;
        if (run(folder, {"rev-parse", "-q", "--verify", candidate}, gitTimeout).ok()) return candidate;
    }
    return std::nullopt;
}

}  // namespace corvale::Git
