#include "corvale/project_index.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "scanners/folder_listing.h"

namespace corvale {
namespace fs = std::filesystem;

namespace {

constexpr int maxDepth = 8;  // a root is depth 0
// Build output that a tool on this system makes again. No Linux tool makes a "DerivedData" folder:
// one in a project holds whatever its owner put there.
constexpr std::array<ProjectIndex::Need, 7> needTable{{
    {"node_modules", "package.json"},
    {".next", "package.json"},
    {".nuxt", "package.json"},
    {".output", "package.json"},
    {".turbo", "package.json"},
    {".build", "Package.swift"},
    {"target", "Cargo.toml"},
}};
constexpr std::array<std::string_view, 3> hiddenTable{".claude", ".codex", ".worktrees"};

const ProjectIndex::Need* needFor(std::string_view name) {
    const auto it = std::find_if(needTable.begin(), needTable.end(), [&](const auto& n) { return n.name == name; });
    return it == needTable.end() ? nullptr : &*it;
}

bool entersHidden(std::string_view name) {
    return std::find(hiddenTable.begin(), hiddenTable.end(), name) != hiddenTable.end();
}

class Walk {
public:
    Walk(ProjectIndex& index, std::stop_token stop) : index_(index), stop_(std::move(stop)) {}

    void root(const fs::path& folder) { visit(-1, folder, std::nullopt, 0); }

private:
    // Lists `folder` (a root when `parent` is -1, which may be a link; else the entry of that
    // name in `parent`, never followed) and walks on below it.
    void visit(int parent, const fs::path& folder, std::optional<fs::path> checkout, int depth) {
        if (depth > maxDepth || stop_.stop_requested()) return;
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        const listing::Listing listing(parent < 0 ? ::open(folder.c_str(), flags)
                                                  : ::openat(parent, folder.filename().c_str(), flags | O_NOFOLLOW));
        if (!listing.readable()) return;

        const auto& entries = listing.entries();
        if (const auto git = std::find_if(entries.begin(), entries.end(),
                                          [](const listing::Entry& e) { return e.name == ".git"; });
            git != entries.end()) {
            checkout = folder;
            if (listing.typeOf(*git) == DT_DIR) index_.repos.push_back(folder);
        }
        for (const listing::Entry& entry : entries) {
            if (listing.typeOf(entry) != DT_DIR) continue;  // links are never followed
            if (const auto* need = needFor(entry.name)) {
                if (checkout && (need->marker.empty() || listing.has(need->marker))) {
                    index_.buildFolders.push_back({folder / entry.name, *checkout});
                }
            } else if (!entry.name.starts_with('.') || entersHidden(entry.name)) {
                visit(listing.fd(), folder / entry.name, checkout, depth + 1);
            }
        }
    }

    ProjectIndex& index_;
    std::stop_token stop_;
};

}  // namespace

std::span<const ProjectIndex::Need> ProjectIndex::needs() { return needTable; }

std::span<const std::string_view> ProjectIndex::hiddenToEnter() { return hiddenTable; }

ProjectIndex ProjectIndex::build(const std::vector<fs::path>& roots, std::stop_token stop) {
    ProjectIndex index;
    Walk walk(index, std::move(stop));
    for (const auto& root : roots) {
        std::string text = root.native();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        walk.root(text);
    }
    return index;
}

}  // namespace corvale
