#include "corvale/worktree_rules.h"

#include <algorithm>
#include <array>

#include "corvale/path_guard.h"
#include "corvale/split.h"

namespace corvale::WorktreeRules {
namespace {

constexpr std::array<std::string_view, 9> privateExtensions{"pem", "key", "p8", "p12", "sqlite",
                                                            "sqlite3", "db", "mobileprovision", "xcconfig"};

std::vector<std::string> where(const std::vector<std::string>& paths, auto keep) {
    std::vector<std::string> kept;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(kept), keep);
    return kept;
}

Verdict blocked(std::string reason) { return {Safety::blocked, std::move(reason)}; }

}  // namespace

const std::unordered_set<std::string>& throwaway() {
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

std::optional<Verdict> judgeBeforeFiles(const WorktreeFacts& facts, std::int64_t minIdleDays) {
    if (facts.isLocked) return blocked("Locked in git.");
    if (facts.isInUse) return blocked("Something is running in this folder.");
    if (facts.isDirty) return blocked("Has uncommitted work.");
    if (!facts.idleDays || *facts.idleDays < minIdleDays) {
        return blocked("Used in the last " + std::to_string(minIdleDays) + " days.");
    }
    return std::nullopt;
}

Verdict judge(const WorktreeFacts& facts, std::int64_t minIdleDays) {
    if (auto verdict = judgeBeforeFiles(facts, minIdleDays)) return std::move(*verdict);
    // Every ignored path is tested, also one inside a harmless folder, and so is what a look
    // inside such a folder found: removing the worktree deletes them for good.
    std::vector<std::string> secret;
    for (const auto& path : facts.ignored) {
        if (looksPrivate(path)) secret.push_back(path);
        if (const auto found = facts.inside.find(path); found != facts.inside.end()) {
            secret.insert(secret.end(), found->second.privatePaths.begin(), found->second.privatePaths.end());
        }
    }
    if (!secret.empty()) return blocked("Holds files that aren't in git: " + list(secret) + ".");
    if (!facts.isMerged && !facts.branch) return blocked("Has commits without a branch.");
    // A harmless folder the look could not finish may hold anything.
    const auto kept = where(facts.ignored, [&](const std::string& path) {
        const auto found = facts.inside.find(path);
        return !isHarmless(path) || (found != facts.inside.end() && !found->second.finished);
    });
    if (!kept.empty()) return {Safety::review, "Also deletes " + list(kept) + ", which isn't in git."};
    if (facts.isMerged) {
        return {Safety::safe,
                "Clean and already in main. Last active " + std::to_string(*facts.idleDays) + " days ago."};
    }
    return {Safety::review, "Branch " + *facts.branch + " isn't in main yet. The branch itself stays."};
}

bool isHarmless(std::string_view path) {
    const auto& names = throwaway();
    const auto parts = splitNonEmpty(path, '/');
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) {
        return part.ends_with(".log") || names.contains(std::string(part));
    });
}

bool looksPrivate(std::string_view path) {
    const auto parts = splitNonEmpty(path, '/');
    std::string name(parts.empty() ? std::string_view() : parts.back());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto contains = [&](std::string_view word) { return name.find(word) != std::string::npos; };
    if (name.starts_with(".env") || contains("secret") || contains("credential")) return true;
    if (const auto dot = name.rfind('.'); dot != std::string::npos) {
        const std::string_view extension = std::string_view(name).substr(dot + 1);
        if (std::find(privateExtensions.begin(), privateExtensions.end(), extension) != privateExtensions.end()) {
            return true;
        }
    }
    return name.starts_with("id_");
}

std::string list(const std::vector<std::string>& items) {
    if (items.empty()) return "";
    std::string text = items[0];
    if (items.size() > 1) text += ", " + items[1];
    if (items.size() > 2) text += " and " + std::to_string(items.size() - 2) + " more";
    return text;
}

std::optional<std::string> maker(const std::filesystem::path& folder) {
    const auto parts = splitNonEmpty(folder.native(), '/');
    for (const auto& [agent, name] : {std::pair{".claude", "Claude Code"}, std::pair{".codex", "Codex"}}) {
        const auto first = std::find(parts.begin(), parts.end(), agent);
        if (first != parts.end() && first + 1 != parts.end() && first[1] == "worktrees") return name;
    }
    return std::nullopt;
}

}  // namespace corvale::WorktreeRules
