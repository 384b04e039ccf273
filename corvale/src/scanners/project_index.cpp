#include "corvale/project_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace corvale {
namespace fs = std::filesystem;

namespace {

constexpr int maxDepth = 8;  // a root is depth 0
constexpr std::array<ProjectIndex::Need, 8> needTable{{
    {"node_modules", "package.json"},
    {".next", "package.json"},
    {".nuxt", "package.json"},
    {".output", "package.json"},
    {".turbo", "package.json"},
    {".build", "Package.swift"},
    {"target", "Cargo.toml"},
    {"DerivedData", ""},
}};
constexpr std::array<std::string_view, 3> hiddenTable{".claude", ".codex", ".worktrees"};

struct Entry {
    std::string name;
    unsigned char type;  // DT_UNKNOWN until asked
};

const ProjectIndex::Need* needFor(std::string_view name) {
    const auto it = std::find_if(needTable.begin(), needTable.end(), [&](const auto& n) { return n.name == name; });
    return it == needTable.end() ? nullptr : &*it;
}

bool entersHidden(std::string_view name) {
    return std::find(hiddenTable.begin(), hiddenTable.end(), name) != hiddenTable.end();
}

// The entry's type without following a link: d_type when the file system gives it, else lstat.
unsigned char typeOf(int folder, const Entry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type;
    struct stat info {};
    if (::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode)) return DT_DIR;
    return S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
}

// One pass over the folder's entries ("." and ".." left out); empty when it cannot be read. Takes
// ownership of `fd`, which stays open in the returned handle for opening subfolders.
struct Listing {
    DIR* dir = nullptr;
    std::vector<Entry> entries;
    ~Listing() {
        if (dir) ::closedir(dir);
    }
    int fd() const { return ::dirfd(dir); }
    bool has(std::string_view name) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    }
};

void list(int fd, Listing& listing) {
    if (fd < 0) return;
    listing.dir = ::fdopendir(fd);
    if (!listing.dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing.dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        listing.entries.push_back({std::string(name), entry->d_type});
    }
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
        Listing listing;
        list(parent < 0 ? ::open(folder.c_str(), flags) : ::openat(parent, folder.filename().c_str(), flags | O_NOFOLLOW),
             listing);
        if (!listing.dir) return;

        if (const auto git = std::find_if(listing.entries.begin(), listing.entries.end(),
                                          [](const Entry& e) { return e.name == ".git"; });
            git != listing.entries.end()) {
            checkout = folder;
            if (typeOf(listing.fd(), *git) == DT_DIR) index_.repos.push_back(folder);
        }
        for (const Entry& entry : listing.entries) {
            if (typeOf(listing.fd(), entry) != DT_DIR) continue;  // links are never followed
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
