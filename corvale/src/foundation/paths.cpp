/*
 * Normalises paths, tests containment by text, and finds the home and data folders from the
 * environment with fallbacks.
 */
#include "corvale/paths.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/user.h"

namespace corvale {
namespace fs = std::filesystem;

// With the current folder /x, "a/../b/" gives "/x/b"; "/" stays "/".
fs::path standardized(const fs::path& path) {
    fs::path p = path.is_absolute() ? path : fs::current_path() / path;
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Falls back to the lexical form when realpath fails, for instance for a path that doesn't exist
// yet.
fs::path realPath(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (resolved) return fs::path(resolved.get());
    return standardized(path);
}

// Containment is strict and by whole components: "/a/b" lies inside "/a", but "/ab" and "/a"
// itself don't.
bool liesInside(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

bool liesInside(const fs::path& path, const fs::path& folder) {
    return liesInside(path.native(), folder.native());
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return standardized(home);
    if (const auto user = platform::currentUser(); user && user->home.starts_with("/")) {
        return standardized(user->home);
    }
    return "/";
}

fs::path dataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return standardized(data);
    return homeFolder() / ".local/share";
}

fs::path dataHomeFor(const fs::path& home) {
    // Compared after resolving links, so another spelling of the user's own home still gets
    // XDG_DATA_HOME.
    return realPath(home) == realPath(homeFolder()) ? dataHome() : home / ".local/share";
}

fs::path appDataFolder() { return dataHome() / "Brindlecap"; }

}  // namespace corvale
