#include "corvale/path_guard.h"

#include <sys/stat.h>

#include "corvale/disk.h"
#include "corvale/paths.h"
#include "disk/command_links.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

// The last component of a normalised absolute path ("/" for the root).
std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

// The absolute path without empty and "." components; none when it is relative or holds "..".
// Dropping "." first means "link/." is tested as the link it names.
std::optional<std::string> wellFormed(const fs::path& path) {
    const std::string& text = path.native();
    if (!text.starts_with("/")) return std::nullopt;
    std::string clean;
    for (const auto& part : path.relative_path()) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        clean += "/" + part.string();
    }
    return clean.empty() ? "/" : clean;
}

bool exists(const std::string& path, bool followLink) {
    struct stat info {};
    return (followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
}

std::string joined(const fs::path& home, const std::string& entry) { return (home / entry).string(); }

}  // namespace

PathGuard::PathGuard(const fs::path& h, fs::path a) : home(realPath(h)), applications(std::move(a)) {}

fs::path PathGuard::resolve(const fs::path& path) const {
    const auto clean = wellFormed(path);
    if (!clean) throw Refusal("Ongeldig pad.");
    const std::string name = lastComponent(*clean);
    if (isSymlink(*clean)) throw Refusal(name + " is a link.");
    if (!exists(*clean, false)) throw Refusal(name + " no longer exists.");
    return realPath(*clean);
}

void PathGuard::checkInsideHome(const fs::path& resolved) const {
    const std::string& path = resolved.native();
    if (!liesInside(path, home.native())) throw Refusal(path + " is outside your home folder.");
    const std::string rest = home.native() == "/" ? path.substr(1) : path.substr(home.native().size() + 1);
    if (rest.find('/') == std::string::npos) throw Refusal(lastComponent(path) + " is a top-level folder.");
    for (const auto& entry : offLimits()) {
        const std::string protectedPath = joined(home, entry);
        if (path == protectedPath || liesInside(path, protectedPath) || liesInside(protectedPath, path)) {
            throw Refusal(entry + " is protected.");
        }
    }
}

void PathGuard::checkTrash(const fs::path& path) const {
    const fs::path resolved = resolve(path);
    if (resolved.extension() == ".app" && resolved.parent_path().native() == realPath(applications).native()) return;
    checkInsideHome(resolved);
}

void PathGuard::checkInside(const fs::path& path) const {
    checkInsideHome(resolve(path));
}

void PathGuard::checkDelete(const fs::path& path) const {
    const fs::path resolved = resolve(path);
    const std::string& real = resolved.native();
    for (const auto& entry : agentCaches()) {
        const fs::path cache = home / entry;
        if (!liesInside(real, cache.native())) continue;
        if (!entry.ends_with("releases")) return;
        // Codex keeps its versions side by side; "current" names the one it runs.
        const fs::path current = cache.parent_path() / "current";
        if (!exists(current, true)) throw Refusal("It isn't clear which version Codex runs.");
        const std::string running = realPath(current).native();
        // Also when "current" points inside a release (at its binary) rather than at its folder.
        if (real == running || liesInside(real, running) || liesInside(running, real)) {
            throw Refusal("Codex runs this version.");
        }
        // Nor may a release go that a command of the user's or the system's leads into.
        const auto names =
            commands::into(commands::links(commands::folders(home)), real, isRealDirectory(real));
        if (!names.empty()) throw Refusal(commands::stillProvides(names));
        return;
    }
    checkInsideHome(resolved);
    if (rebuildable().contains(resolved.filename().string())) return;
    for (const auto& entry : regenerating()) {
        const std::string folder = joined(home, entry);
        if (liesInside(real, folder)) return;
        // The npm and Gradle caches may go whole; the others only their contents.
        const bool goesWhole = entry.find("_cacache") != std::string::npos || entry.find(".gradle") != std::string::npos;
        if (goesWhole && real == folder) return;
    }
    throw Refusal(lastComponent(*wellFormed(path)) + " isn't on the list of folders that may be deleted for good.");
}

}  // namespace corvale
