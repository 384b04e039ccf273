#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvale {

// The rules for the project folders (the scan's roots): sensible defaults in the home folder, the
// checks a folder the user picks must pass, and the short form shown for a root.
namespace ProjectFolders {

// Lower-case names of home-folder children that usually hold projects.
const std::unordered_set<std::string>& wellKnown();

// The real paths of the home folder's real (unlinked) subfolders with a well-known name, in the
// order a file manager lists them (case ignored, digit runs by value). Empty when unreadable.
std::vector<std::string> found(const std::filesystem::path& home);

// Whether the item carries the extended attribute the iCloud file provider sets (never on Linux).
bool syncsWithICloud(const std::filesystem::path& folder);

using SyncTest = std::function<bool(const std::filesystem::path&)>;

// The roots after adding `folder` (by its real path, first; roots inside it are dropped). Throws a
// Refusal with a sentence for the user when the folder may not become a root.
std::vector<std::string> adding(const std::filesystem::path& folder, const std::vector<std::string>& roots,
                                const std::filesystem::path& home, const SyncTest& syncs = syncsWithICloud);

// The stored roots that pass the rules of `adding`, each by its real path and once, in their order;
// a root inside another is left out, and so is one that is refused or not absolute.
std::vector<std::string> checked(const std::vector<std::string>& roots,
                                 const std::filesystem::path& home,
                                 const SyncTest& syncs = syncsWithICloud);

// The path with the home folder written as "~".
std::string display(const std::string& path, const std::filesystem::path& home);

}  // namespace ProjectFolders
}  // namespace corvale
