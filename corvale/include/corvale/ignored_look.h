#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Git reports an ignored folder as one path and never the files inside it, yet removing a worktree
// deletes them for good. This looks inside the ignored folders, names only, for other repositories
// and for names that look private.
namespace corvale::IgnoredLook {

// How far the look at one worktree may go: entries read, and time taken.
struct Bound {
    std::size_t entries = 1'000'000;
    std::chrono::steady_clock::duration time = std::chrono::seconds(2);
};

// What the look found inside one folder.
struct Found {
    std::vector<std::string> privatePaths;  // relative to the worktree, in the order they were met
    // False when the look could not read the whole folder: the bound or a stop request ended it,
    // or a folder inside was unreadable, on another file system or too deep.
    bool finished = true;
    // Folders holding a ".git" (folder or file): other repositories, whose commits may exist
    // nowhere else. Relative to the worktree, in the order they were met.
    std::vector<std::string> repositories;
    // Folders the look could not open, relative to the worktree.
    std::vector<std::string> unreadable;
    bool operator==(const Found&) const = default;
};

// Looks inside each ignored path (as git prints them, relative to `worktree`) that is a folder, one
// after another within one shared bound. A ".git" entry marks its folder as another repository and
// is not entered. Links are never followed and another file system is never entered. Inside the
// package and compiler output folders (`PathGuard::rebuildable`) only other repositories count:
// no person put the names there. Keyed by the folder as git printed it.
std::map<std::string, Found> look(const std::filesystem::path& worktree, const std::vector<std::string>& ignored,
                                  const Bound& bound = {});

}  // namespace corvale::IgnoredLook
