#include "corvale/worktree_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale::WorktreeRules {
namespace {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto cut = path.find('/');
        const auto part = path.substr(0, cut);
        if (!part.empty()) parts.push_back(part);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return parts;
}

}  // namespace

std::optional<std::string> maker(const std::filesystem::path& folder) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> agents{{
        {".claude", "Claude Code"},
        {".codex", "Codex"},
    }};
    const std::string text = folder.string();
    const auto parts = components(text);
    for (const auto& [component, name] : agents) {
        const auto first = std::find(parts.begin(), parts.end(), component);
        if (first != parts.end() && std::next(first) != parts.end() && *std::next(first) == "worktrees") {
            return std::string(name);
        }
    }
    return std::nullopt;
}

}  // namespace corvale::WorktreeRules
