/*
 * Finds and vets the folders scanned for projects, all inside the home folder. found lists
 * top-level home entries whose lowercased name is well known and that are real directories, in
 * file-manager order. admitted applies the rules every root must pass and throws the Refusal of
 * the first one broken. adding vets a newly picked folder, refuses one an existing root covers and
 * drops roots it covers; checked re-vets a stored list, silently leaving out refused, duplicate
 * and nested roots. display shortens a path below home to start with "~".
 */
#include "corvale/project_folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <memory>

#include "corvale/path_guard.h"
#include "corvale/paths.h"
#include "corvale/shell.h"

namespace corvale::ProjectFolders {
namespace fs = std::filesystem;
namespace {

// Off-limits folders whose refusal suggests moving the projects out.
const std::unordered_set<std::string>& movable() {
    static const std::unordered_set<std::string> names{"Documents", "Desktop"};
    return names;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change; other bytes of a UTF-8 name are left as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A file manager's order: letter case ignored, digit runs compared by value; ties by the bytes.
bool listedBefore(const std::string& a, const std::string& b) {
    const std::string la = lowered(a), lb = lowered(b);
    if (Shell::numericLess(la, lb)) return true;
    if (Shell::numericLess(lb, la)) return false;
    // Names equal when case is ignored, such as "Src" and "src", still get a fixed order by their
    // bytes.
    return a < b;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string lastComponent(const fs::path& path) {
    const std::string text = withoutTrailingSlash(path.string());
    const auto slash = text.rfind('/');
    return slash == std::string::npos || text.size() == 1 ? text : text.substr(slash + 1);
}

bool reachable(const fs::path& path) {
    struct stat info {};
    // Stat follows links, so a dangling link counts as gone.
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

const std::unordered_set<std::string>& wellKnown() {
    static const std::unordered_set<std::string> names{"projects", "developer", "code",  "src",    "dev", "repos",
                                                       "workspace", "work",     "sites", "github", "git"};
    return names;
}

std::vector<std::string> found(const fs::path& home) {
    const fs::path realHome = realPath(home);
    const auto close = [](DIR* d) { ::closedir(d); };
    // Closed on every return; a failed opendir leaves a null pointer, for which no closedir runs.
    std::unique_ptr<DIR, decltype(close)> dir(::opendir(realHome.c_str()), close);
    if (!dir) return {};
    std::vector<std::string> kept;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Lowercased first, so "Projects" and "Developer" match.
        if (!wellKnown().contains(lowered(name))) continue;
        const fs::path child = realHome / name;
        struct stat info {};
        // Lstat, so a link with a well-known name is skipped even when it leads to a folder.
        if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) kept.push_back(child.string());
    }
    std::sort(kept.begin(), kept.end(), listedBefore);
    return kept;
}

bool syncsWithICloud(const fs::path& folder) {
    // A size query with no buffer: it returns the value's length when the attribute is present and
    // -1 when not, without following a link.
    return ::lgetxattr(folder.c_str(), "com.apple.file-provider-domain-id", nullptr, 0) >= 0;
}

namespace {

// The folder's real path, when it may become a root: throws the Refusal of the first rule it
// breaks.
std::string admitted(const fs::path& folder, const std::string& realHome, const SyncTest& syncs) {
    if (!reachable(folder)) throw Refusal(lastComponent(folder) + " no longer exists.");
    const std::string realFolder = realPath(folder).string();
    // Home itself gets its own message before the inside-home test.
    if (realFolder == realHome) {
        throw Refusal("Your whole home folder is too much. Choose the folder with your projects.");
    }
    if (!liesInside(realFolder, realHome)) throw Refusal("Choose a folder inside your home folder.");

    for (const auto& entry : PathGuard::offLimits()) {
        const fs::path protectedPath = fs::path(realHome) / entry;
        // Only the protected folder or something inside it is refused here; a folder that merely
        // contains a protected one passes this loop.
        if (realFolder != protectedPath.native() && !liesInside(realFolder, protectedPath.native())) continue;
        if (!movable().contains(entry)) throw Refusal(entry + " is protected; Brindlecap doesn't clean there.");
        const std::string why = syncs(protectedPath) ? " syncs with iCloud, and git doesn't mix well with that. "
                                                     : " is protected; Brindlecap doesn't clean there. ";
        throw Refusal(entry + why + "Move your projects to ~/Developer to clean them up.");
    }

    // The path below home: for a folder "/Users/x/Library/Foo" under home "/Users/x" this is
    // "Library/Foo", so first is "Library"; with no slash, find gives npos and first is the whole
    // string.
    const std::string below = realHome == "/" ? realFolder.substr(1) : realFolder.substr(realHome.size() + 1);
    const std::string first = below.substr(0, below.find('/'));
    if (first == "Library") throw Refusal("Library is for apps, not projects.");
    if (first.starts_with(".")) throw Refusal(first + " is a hidden folder. Choose the folder with your projects.");
    return realFolder;
}

// Whether a folder above `path` is in `folders`.
bool underAny(const std::string& path, const std::unordered_set<std::string>& folders) {
    // Walks the ancestors nearest first: "/a/b/c" tests "/a/b" then "/a"; "/" and the path itself
    // are never tested.
    for (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        if (folders.contains(path.substr(0, slash))) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> adding(const fs::path& folder, const std::vector<std::string>& roots,
                                const fs::path& home, const SyncTest& syncs) {
    const std::string realHome = realPath(home).string();
    const std::string realFolder = admitted(folder, realHome, syncs);
    for (const auto& root : roots) {
        // Stored roots may end in a slash, so the inside test uses the trimmed form.
        if (realFolder == root || liesInside(realFolder, withoutTrailingSlash(root))) {
            throw Refusal(display(root, realHome) + " already covers it.");
        }
    }
    // The new folder goes first; roots inside it are dropped as it now covers them.
    std::vector<std::string> result{realFolder};
    for (const auto& root : roots) {
        if (!liesInside(withoutTrailingSlash(root), realFolder)) result.push_back(root);
    }
    return result;
}

std::vector<std::string> checked(const std::vector<std::string>& roots, const fs::path& home,
                                 const SyncTest& syncs) {
    const std::string realHome = realPath(home).string();
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const auto& root : roots) {
        if (!fs::path(root).is_absolute()) continue;
        try {
            std::string real = admitted(root, realHome, syncs);
            // Seen holds real paths, so two entries reaching one folder through a link keep only
            // the first.
            if (seen.insert(real).second) kept.push_back(std::move(real));
        } catch (const Refusal&) {
            // Refused as it would be in Settings: left out.
        }
    }
    // Run after every root is admitted, so a nested root is dropped whatever its place in the
    // list.
    std::erase_if(kept, [&](const std::string& path) { return underAny(path, seen); });
    return kept;
}

std::string display(const std::string& path, const fs::path& home) {
    const std::string homePath = withoutTrailingSlash(home.string());
    if (path == homePath) return "~";
    // The prefix must end at a slash: with home "/Users/x", "/Users/x2" stays whole.
    if (homePath != "/" && path.starts_with(homePath + "/")) return "~" + path.substr(homePath.size());
    return path;
}

}  // namespace corvale::ProjectFolders
