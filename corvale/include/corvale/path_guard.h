#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvale {

// The error of the path, project-folder and cleaning rules: one sentence for the user.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& sentence) : std::runtime_error(sentence) {}
    std::string errorDescription() const { return what(); }
    bool operator==(const Refusal& other) const { return std::string_view(what()) == other.what(); }
};

// The fixed rules that decide whether a path may be moved to the Trash, or removed under the
// stricter deletion rules. Applied again right before anything is touched.
struct PathGuard {
    // Stores the real path of `home` and `applications` unchanged.
    PathGuard(const std::filesystem::path& home, std::filesystem::path applications);

    // Throws a Refusal unless the path may be removed under the deletion rules.
    void checkDelete(const std::filesystem::path& path) const;
    // Throws a Refusal unless the path may be moved to the Trash.
    void checkTrash(const std::filesystem::path& path) const;
    // Throws a Refusal unless the path lies where cleaning may happen at all: an item that is no
    // link, inside the home folder, below its top level and outside the protected folders. For
    // what a tool removes (a linked worktree).
    void checkInside(const std::filesystem::path& path) const;

    // Home-relative folders that are never touched.
    static const std::vector<std::string>& offLimits();
    // Coding agents' caches, allowed although they lie in off-limits folders.
    static const std::vector<std::string>& agentCaches();
    // Home-relative folders whose contents are made again on demand.
    static const std::vector<std::string>& regenerating();
    // Names of build-output folders that a project rebuilds.
    static const std::unordered_set<std::string>& rebuildable();

    std::filesystem::path home;
    std::filesystem::path applications;

private:
    std::filesystem::path resolve(const std::filesystem::path& path) const;
    void checkInsideHome(const std::filesystem::path& resolved) const;
};

}  // namespace corvale
