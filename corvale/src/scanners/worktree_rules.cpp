/*
 * Decides whether a linked worktree may be removed, based on facts gathered about it, and holds
 * the name tests those decisions use. `judge` runs `judgeBeforeFiles` and then the file checks,
 * returning the first blocking or review verdict in a fixed order. It returns safe only for a
 * clean, idle, merged worktree. `looksPrivate`, `isHarmless` and `throwaway` sort ignored paths by
 * their components, and `list` shortens path lists for messages. `maker` names the tool whose
 * worktrees folder a path lies under.
 */
#include "corvale/worktree_rules.h"

#include <algorithm>

#include "corvale/path_guard.h"
#include "corvale/split.h"

namespace corvale::WorktreeRules {
namespace {

// How a name is tested against one row of the private names.
enum class Match { prefix, contains, suffix, whole, extension };

struct PrivateName {
    Match match;
    std::string_view text;
};

// Names that look private, tested on the lower-cased last path component; an extension is the
// part after the name's last ".".
constexpr PrivateName privateNames[] = {
    // Secrets and environment files.
    {Match::prefix, ".env"}, {Match::suffix, ".env"}, {Match::contains, ".env."},
    {Match::contains, "secret"}, {Match::contains, "credential"},
    // Keys, certificates and key stores.
    {Match::prefix, "id_"}, {Match::extension, "pem"}, {Match::extension, "key"}, {Match::extension, "p8"},
    {Match::extension, "p12"}, {Match::extension, "pfx"}, {Match::extension, "keystore"}, {Match::extension, "jks"},
    {Match::extension, "gpg"}, {Match::extension, "asc"},
    // Databases.
    {Match::extension, "sqlite"}, {Match::extension, "sqlite3"}, {Match::extension, "db"},
    // Signing settings.
    {Match::extension, "mobileprovision"}, {Match::extension, "xcconfig"},
    // Tools' logins and password files.
    {Match::whole, ".npmrc"}, {Match::whole, ".pypirc"}, {Match::whole, ".netrc"}, {Match::whole, ".pgpass"},
    {Match::whole, ".htpasswd"}, {Match::whole, ".git-credentials"},
    // Infrastructure state, password safes and VPN profiles.
    {Match::extension, "tfstate"}, {Match::suffix, ".tfstate.backup"}, {Match::extension, "kdbx"},
    {Match::extension, "ovpn"},
};

// `name` is the lower-cased last component, and `extension` is what follows its last dot, empty
// when there is none. For example, "prod.env" matches the suffix ".env" row and has extension
// "env".
bool matches(const PrivateName& row, std::string_view name, std::string_view extension) {
    switch (row.match) {
        case Match::prefix: return name.starts_with(row.text);
        case Match::contains: return name.find(row.text) != std::string_view::npos;
        case Match::suffix: return name.ends_with(row.text);
        case Match::whole: return name == row.text;
        case Match::extension: return extension == row.text;
    }
    // Reached only if `row.match` holds a value outside the enum.
    return false;
}

// Lower-cases ASCII letters only; every other byte, including UTF-8 bytes, passes unchanged.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

std::vector<std::string> where(const std::vector<std::string>& paths, auto keep) {
    std::vector<std::string> kept;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(kept), keep);
    return kept;
}

// The items in their order, each only the first time.
std::vector<std::string> once(const std::vector<std::string>& items) {
    std::vector<std::string> kept;
    for (const auto& item : items) {
        // A linear search per item keeps first-seen order; the cost grows with the square of the
        // count.
        if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
    }
    return kept;
}

Verdict blocked(std::string reason) { return {Safety::blocked, std::move(reason)}; }

}  // namespace

const std::unordered_set<std::string>& throwaway() {
    // Built once, on the first call, from the rebuildable names plus the folders and files listed
    // here; later calls share the same set.
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> all = PathGuard::rebuildable();
        for (const char* name : {"dist", "build", "coverage", ".nitro", ".cache", ".vite", ".svelte-kit", ".expo",
                                 ".gradle", "Pods", "__pycache__", ".pytest_cache", ".venv", "venv", "vendor",
                                 ".swiftpm", "xcuserdata", "test-results", "playwright-report", ".DS_Store",
                                 "tsconfig.tsbuildinfo", "next-env.d.ts"}) {
            all.insert(name);
        }
        return all;
    }();
    return names;
}

std::optional<Verdict> mounted(const std::vector<std::string>& mounts) {
    if (mounts.empty()) return std::nullopt;
    // An empty mount path gives the mounted-on-it message, which outranks listing mounts inside
    // the worktree.
    if (std::find(mounts.begin(), mounts.end(), "") != mounts.end()) {
        return blocked("Another disk is mounted on it.");
    }
    return blocked("Another disk is mounted inside it: " + list(mounts) + ".");
}

std::optional<Verdict> judgeBeforeFiles(const WorktreeFacts& facts, std::int64_t minIdleDays) {
    // The order fixes which reason is shown when several apply: a refusal first, then lock, use,
    // uncommitted work, mounts, and recent use last.
    if (facts.refused) return blocked(*facts.refused);
    if (facts.isLocked) return blocked("Locked in git.");
    if (facts.isInUse) return blocked("Something is running in this folder.");
    if (facts.isDirty) return blocked("Has uncommitted work.");
    if (auto verdict = mounted(facts.mounts)) return verdict;
    // An unknown idle time counts as recent use, so any verdict reached past this point can read
    // *facts.idleDays.
    if (!facts.idleDays || *facts.idleDays < minIdleDays) {
        return blocked("Used in the last " + std::to_string(minIdleDays) + " days.");
    }
    return std::nullopt;
}

Verdict judge(const WorktreeFacts& facts, std::int64_t minIdleDays) {
    if (auto verdict = judgeBeforeFiles(facts, minIdleDays)) return std::move(*verdict);
    // Git's status leaves these out, and removing the worktree loses them.
    if (!facts.hiddenChanges.empty())
        return blocked("Has changes git doesn't show: " + list(facts.hiddenChanges) + ".");
    if (facts.holdsSubmodule) return blocked("Holds a submodule, which git won't remove with it.");
    // Every ignored path is tested, also one inside a harmless folder, and so is what a look
    // inside such a folder found: removing the worktree deletes them for good.
    std::vector<std::string> repositories = facts.worktrees, secret, unread = facts.unread;
    // Each ignored path with a private-looking name is collected. When a look inside that path was
    // made, its repositories, private paths and unreadable paths join the lists too.
    for (const auto& path : facts.ignored) {
        if (looksPrivate(path)) secret.push_back(path);
        if (const auto found = facts.inside.find(path); found != facts.inside.end()) {
            const IgnoredLook::Found& look = found->second;
            repositories.insert(repositories.end(), look.repositories.begin(), look.repositories.end());
            secret.insert(secret.end(), look.privatePaths.begin(), look.privatePaths.end());
            unread.insert(unread.end(), look.unreadable.begin(), look.unreadable.end());
        }
    }
    // Its commits and stashes may exist nowhere else.
    if (!repositories.empty())
        return blocked("Holds another git repository: " + list(once(repositories)) + ".");
    if (!secret.empty()) return blocked("Holds files that aren't in git: " + list(secret) + ".");
    // A worktree that is neither merged nor on a branch has nothing else keeping its commits. This
    // also guarantees *facts.branch is present in the last line.
    if (facts.strayCommits || (!facts.isMerged && !facts.branch))
        return blocked("Has commits without a branch.");
    // What no one could read may hold anything, and git would stop halfway through it.
    if (!unread.empty())
        return {Safety::review, "Couldn't look inside " + list(once(unread)) + "."};
    // Reached only when nothing was left unread.
    if (facts.gitWarned) return {Safety::review, "Git couldn't list every file in it."};
    // A harmless folder the look could not finish may hold anything.
    const auto kept = where(facts.ignored, [&](const std::string& path) {
        const auto found = facts.inside.find(path);
        return !isHarmless(path) || (found != facts.inside.end() && !found->second.finished);
    });
    if (!kept.empty()) {
        return {Safety::review,
                "Also deletes " + list(kept) +
                    (kept.size() == 1 ? ", which isn't in git." : ", which aren't in git.")};
    }
    // *facts.idleDays is present here, because judgeBeforeFiles blocked whenever it was absent.
    if (facts.isMerged) {
        return {Safety::safe,
                "Clean and already in main. Last active " + std::to_string(*facts.idleDays) + " days ago."};
    }
    return {Safety::review, "Branch " + *facts.branch + " isn't in main yet. The branch itself stays."};
}

// True when any component ends in ".log" or is a throwaway name. For example, "web/build/app.js"
// is harmless because of "build", while "web/app.js" is not.
bool isHarmless(std::string_view path) {
    const auto& names = throwaway();
    const auto parts = splitNonEmpty(path, '/');
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) {
        return part.ends_with(".log") || names.contains(std::string(part));
    });
}

bool looksPrivate(std::string_view path) {
    const auto parts = splitNonEmpty(path, '/');
    // A path made only of slashes has no components and never looks private.
    if (parts.empty()) return false;
    const std::string name = lowered(parts.back());
    const auto dot = name.rfind('.');
    const std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
    // Compiled Python in a __pycache__ folder is exempt, so "__pycache__/secrets.pyc" does not
    // match the "secret" row.
    if (parts.size() >= 2 && parts[parts.size() - 2] == "__pycache__" && (extension == "pyc" || extension == "pyo")) {
        return false;
    }
    return std::any_of(std::begin(privateNames), std::end(privateNames),
                       [&](const PrivateName& row) { return matches(row, name, extension); });
}

std::string list(const std::vector<std::string>& items) {
    // Names at most two items. For example, a, b, c, d, e reads "a, b and 3 more"; two items read
    // "a, b"; one reads "a".
    if (items.empty()) return "";
    std::string text = items[0];
    if (items.size() > 1) text += ", " + items[1];
    if (items.size() > 2) text += " and " + std::to_string(items.size() - 2) + " more";
    return text;
}

std::optional<std::string> maker(const std::filesystem::path& folder) {
    const auto parts = splitNonEmpty(folder.native(), '/');
    // Only the first component equal to the folder name is tested, and the next component must be
    // "worktrees"; for example, "/h/p/.codex/worktrees/x" matches the second pair.
    for (const auto& [agent, name] : {std::pair{".claude", "Claude Code"}, std::pair{".codex", "Codex"}}) {
        const auto first = std::find(parts.begin(), parts.end(), agent);
        if (first != parts.end() && first + 1 != parts.end() && first[1] == "worktrees") return name;
    }
    return std::nullopt;
}

}  // namespace corvale::WorktreeRules
