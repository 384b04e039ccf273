#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "corvale/cancel.h"

namespace corvale {

// One rebuildable build-output folder and the nearest enclosing folder holding a ".git" entry.
struct BuildFolder {
    std::filesystem::path url;
    std::filesystem::path checkout;
    bool operator==(const BuildFolder&) const = default;
};

// The result of one walk over the project roots: the main checkouts (folders whose .git is a real
// folder) and the build folders inside checkouts, each in the order the walk met them.
struct ProjectIndex {
    std::vector<std::filesystem::path> repos;
    std::vector<BuildFolder> buildFolders;

    // A build-folder name and the marker that must stand beside it ("" when the name alone counts).
    struct Need {
        std::string_view name;
        std::string_view marker;
    };
    static std::span<const Need> needs();
    // The hidden folders the walk still enters: where agents and users keep linked worktrees.
    static std::span<const std::string_view> hiddenToEnter();

    // Walks each root in order (a root itself may be a link; nothing below one is followed) down to
    // 8 levels, never entering build folders or other hidden folders. Stops early when `stop` is
    // requested. Unreadable folders count as empty.
    static ProjectIndex build(const std::vector<std::filesystem::path>& roots,
                              std::stop_token stop = currentStopToken());
};

}  // namespace corvale
