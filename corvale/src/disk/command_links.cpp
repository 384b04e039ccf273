/*
 * Finds terminal commands that are symbolic links into a given path, and words a note that names
 * them.
 */
#include "disk/command_links.h"

#include <algorithm>

#include "corvale/disk.h"
#include "corvale/paths.h"
#include "scanners/leftover_folders.h"

namespace corvale::commands {
namespace fs = std::filesystem;

std::vector<fs::path> folders(const fs::path& home) {
    return {home / ".local/bin", "/usr/local/bin"};
}

std::vector<Link> links(const std::vector<fs::path>& folders) {
    std::vector<Link> found;
    for (const auto& folder : folders) {
        for (const auto& entry : leftovers::children(folder)) {
            // Only links are kept, each with its resolved target.
            if (isSymlink(entry)) found.push_back({entry.filename().string(), realPath(entry).string()});
        }
    }
    return found;
}

std::vector<std::string> into(const std::vector<Link>& links, const std::string& real,
                              bool folder) {
    std::vector<std::string> names;
    for (const auto& link : links) {
        // A folder matches links leading anywhere inside it; a file matches only links to exactly
        // that path.
        if (folder ? liesInside(link.target, real) : link.target == real)
            names.push_back(link.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string stillProvides(const std::vector<std::string>& names) {
    std::string text = "Still provides terminal commands: ";
    // At most three names are listed, so for a, b, c and d the text ends "a, b, c.".
    for (std::size_t i = 0; i < std::min<std::size_t>(3, names.size()); ++i)
        text += (i ? ", " : "") + names[i];
    return text + ".";
}

}  // namespace corvale::commands
