#include "scanners/worktree_git.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "corvale/disk.h"
#include "corvale/files.h"
#include "corvale/git.h"
#include "corvale/split.h"
#include "corvale/utf8.h"

namespace corvale::WorktreeGit {
namespace fs = std::filesystem;
namespace {

constexpr double gitTimeout = 60;
constexpr std::size_t batchBytes = 128 * 1024;  // well inside the argument space of one call
constexpr std::size_t logLimit = 64 << 20;      // a HEAD log this large is not read
constexpr int refLevels = 16;                   // below the git folder's refs and logs

// Runs git once per batch of `items` appended to `args`; stops at the first batch `done` accepts.
// False when git failed.
template <class Done>
bool inBatches(const fs::path& folder, const std::vector<std::string>& args,
               const std::vector<std::string>& items, const std::vector<std::string>& after,
               Done done) {
    for (std::size_t at = 0; at < items.size();) {
        std::vector<std::string> call = args;
        for (std::size_t bytes = 0;
             at < items.size() && (bytes == 0 || bytes + items[at].size() < batchBytes); ++at) {
            bytes += items[at].size() + 1;
            call.push_back(items[at]);
        }
        call.insert(call.end(), after.begin(), after.end());
        const auto result = Git::run(folder, call, gitTimeout);
        if (!result.ok()) return false;
        if (done(result)) return true;
    }
    return true;
}

bool isObjectName(std::string_view text) {
    return (text.size() == 40 || text.size() == 64) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           text.find_first_not_of('0') != std::string_view::npos;
}

// A tracked file git was told not to look at, present in the worktree.
struct Hidden {
    std::string path;
    std::string object;
    bool changed = false;  // known to differ already: another kind of item stands there
};

// A link's target must be what the index keeps as its content.
bool linkChanged(const fs::path& worktree, const Hidden& link, bool& failed) {
    const auto blob = Git::run(worktree, {"cat-file", "blob", link.object}, gitTimeout);
    if (!blob.ok()) {
        failed = true;
        return true;
    }
    std::string target(4096, '\0');
    const ssize_t length = ::readlink((worktree / link.path).c_str(), target.data(), target.size());
    return length < 0 ||
           blob.stdout != std::string_view(target.data(), static_cast<std::size_t>(length));
}

// Marks the files whose content, as git would store it (its filters applied), is not in the index.
bool hashFiles(const fs::path& worktree, std::vector<Hidden*>& files) {
    std::vector<std::string> paths;
    for (const Hidden* file : files) paths.push_back(file->path);
    // One object name a line, in the order of the paths.
    std::size_t next = 0;
    const bool ran =
        inBatches(worktree, {"hash-object", "--"}, paths, {}, [&](const CommandResult& result) {
            for (const auto line : splitLines(result.stdout)) {
                if (next < files.size()) files[next]->changed = line != files[next]->object;
                ++next;
            }
            return false;
        });
    return ran && next == files.size();
}

// The object names the git folder's HEAD, refs and logs hold: the worktree's own, in a linked
// worktree's git folder.
bool ownObjects(const fs::path& dir, std::set<std::string>& objects) {
    const auto head = readFile(dir / "HEAD", 4096);
    if (!head) return false;
    if (const auto name = trimWhitespace(*head); isObjectName(name)) objects.emplace(name);
    bool read = true;
    for (const char* tree : {"refs", "logs"}) {
        const bool isLog = std::string_view(tree) == "logs";
        forEachBelow(dir / tree, refLevels, [&](const fs::directory_entry& entry, int) {
            std::error_code error;
            if (!entry.is_regular_file(error) || entry.is_symlink(error)) return;
            const auto text = readFile(entry.path(), logLimit + 1);
            if (!text || text->size() > logLimit) {
                read = false;
                return;
            }
            // A ref holds one name (or "ref: " and another ref); a log line starts with the old
            // and the new name.
            for (const auto line : splitLines(*text)) {
                const auto fields = splitNonEmpty(line.substr(0, line.find('\t')), ' ');
                for (std::size_t i = 0; i < std::min<std::size_t>(fields.size(), isLog ? 2 : 1);
                     ++i) {
                    if (isObjectName(fields[i])) objects.emplace(fields[i]);
                }
                if (!isLog) break;
            }
        });
    }
    return read;
}

}  // namespace

std::optional<Index> index(const fs::path& worktree) {
    const auto listed = Git::run(worktree, {"ls-files", "-v", "-s", "-z"}, gitTimeout);
    if (!listed.ok()) return std::nullopt;
    Index found;
    if (const auto dir = Git::gitDir(worktree); dir && isRealDirectory(*dir / "modules"))
        found.holdsSubmodule = true;
    std::vector<Hidden> hidden, links;
    for (const auto record : splitNonEmpty(listed.stdout, '\0')) {
        // "TAG MODE OBJECT STAGE", a tab, the path.
        const auto tab = record.find('\t');
        const auto fields = splitNonEmpty(record.substr(0, tab), ' ');
        if (tab == std::string_view::npos || fields.size() != 4 || fields[0].size() != 1)
            return std::nullopt;
        const std::string_view path = record.substr(tab + 1);
        const char tag = fields[0][0];
        if (fields[1] == "160000") {
            struct stat inside {};
            found.holdsSubmodule =
                found.holdsSubmodule || ::lstat((worktree / path / ".git").c_str(), &inside) == 0;
            continue;
        }
        // Git's status speaks for every other entry, so only these are looked at on disk; an
        // absent one (a sparse checkout's) is no change.
        if (tag != 'S' && !(tag >= 'a' && tag <= 'z')) continue;
        struct stat info {};
        if (::lstat((worktree / path).c_str(), &info) != 0) continue;
        const bool link = fields[1] == "120000";
        Hidden entry{std::string(path), std::string(fields[2]),
                     link ? !S_ISLNK(info.st_mode) : !S_ISREG(info.st_mode)};
        (link && !entry.changed ? links : hidden).push_back(std::move(entry));
    }
    std::vector<Hidden*> files;
    for (auto& entry : hidden) {
        if (!entry.changed) files.push_back(&entry);
    }
    if (!files.empty() && !hashFiles(worktree, files)) return std::nullopt;
    bool failed = false;
    for (auto& link : links) link.changed = linkChanged(worktree, link, failed);
    if (failed) return std::nullopt;
    hidden.insert(hidden.end(), links.begin(), links.end());
    for (const auto& entry : hidden) {
        if (entry.changed) found.hiddenChanges.push_back(entry.path);
    }
    std::sort(found.hiddenChanges.begin(), found.hiddenChanges.end());
    return found;
}

std::optional<bool> strayCommits(const WorktreeScanner::Entry& entry) {
    const auto dir = Git::gitDir(entry.path);
    std::set<std::string> objects;
    if (!dir || !ownObjects(*dir, objects)) return std::nullopt;
    // Asked in the main worktree, whose view leaves out the other worktrees' own HEADs, refs and
    // logs: what only this worktree reaches stays.
    bool stray = false;
    const bool asked = inBatches(
        entry.repo, {"rev-list", "-n", "1", "--ignore-missing"}, {objects.begin(), objects.end()},
        {"--not", "--single-worktree", "--all", "--reflog"},
        [&](const CommandResult& result) { return stray = !result.stdout.empty(); });
    if (!asked) return std::nullopt;
    return stray;
}

}  // namespace corvale::WorktreeGit
