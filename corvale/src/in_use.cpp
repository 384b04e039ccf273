/*
 * Records every folder that holds an open file, so touches can test a path against them.
 */
#include "corvale/in_use.h"

#include "corvale/paths.h"

namespace corvale {

InUse::InUse(const std::vector<std::string>& openPaths, bool k) : known(k) {
    for (const auto& path : openPaths) {
        if (!path.starts_with("/")) continue;
        std::string current = path;
        // Each absolute path adds itself and its ancestors, but not "/": "/a/b/c" adds "/a/b/c",
        // "/a/b" and "/a". A failed insert means the remaining ancestors are already present.
        while (current != "/" && !current.empty() && folders.insert(current).second) {
            const auto slash = current.rfind('/');
            current = slash == 0 ? "/" : current.substr(0, slash);
        }
    }
}

bool InUse::touches(const std::filesystem::path& path) const {
    // When the open files are unknown, every path counts as touched.
    if (!known) return true;
    return folders.contains(realPath(path).string());
}

}  // namespace corvale
