#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvale::WorktreeRules {

// The coding agent whose worktree folder `folder` lies in: "Claude Code" when the first ".claude"
// component is directly followed by "worktrees", else "Codex" for the same with ".codex", else
// none. Only the first occurrence of each agent folder counts; exact, case-sensitive text, no file
// access.
std::optional<std::string> maker(const std::filesystem::path& folder);

}  // namespace corvale::WorktreeRules
