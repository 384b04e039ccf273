#include "corvale/git.h"

#include <algorithm>

#include "corvale/disk.h"
#include "corvale/files.h"
#include "corvale/utf8.h"

namespace corvale::Git {
namespace fs = std::filesystem;

namespace {
constexpr double gitTimeout = 60;
constexpr std::size_t gitFileLimit = 64 * 1024;  // a .git file holds one short line

bool isValidUtf8(std::string_view bytes) { return decodeUtf8Lossy(bytes) == bytes; }
}  // namespace

CommandResult run(const fs::path& folder, const std::vector<std::string>& args, double timeout) {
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

std::optional<Date> lastActivity(const fs::path& folder) {
    const auto dir = gitDir(folder);
    if (!dir) return std::nullopt;
    std::optional<Date> newest;
    for (const auto& file : {*dir / "logs/HEAD", *dir / "HEAD"}) {
        if (const auto date = modified(file)) newest = std::max(newest.value_or(*date), *date);
    }
    return newest;
}

std::optional<std::string> defaultBranch(const fs::path& folder) {
    const auto remoteHead = run(folder, {"symbolic-ref", "-q", "--short", "refs/remotes/origin/HEAD"}, gitTimeout);
    if (remoteHead.ok()) {
        if (const auto lines = remoteHead.lines(); !lines.empty()) return lines.front();
    }
    for (const char* candidate : {"origin/main", "origin/master", "main", "master"}) {
        if (run(folder, {"rev-parse", "-q", "--verify", candidate}, gitTimeout).ok()) return candidate;
    }
    return std::nullopt;
}

}  // namespace corvale::Git
