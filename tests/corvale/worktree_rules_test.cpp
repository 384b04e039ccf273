#include "corvale/worktree_rules.h"

#include <gtest/gtest.h>

using corvale::WorktreeRules::maker;

TEST(WorktreeRulesMaker, NamesTheAgentOnlyForItsOwnWorktreesFolder) {
    struct Case {
        const char* path;
        std::optional<std::string> agent;
    };
    const Case cases[] = {
        {"/home/u/.claude/worktrees/feature", "Claude Code"},
        {"/home/u/.claude/worktrees", "Claude Code"},
        {"/home/u/.claude/worktrees/", "Claude Code"},
        {"/home/u/.codex/worktrees/fix", "Codex"},
        {"/home/u/.claude/projects/worktrees/x", std::nullopt},
        // Only the first ".claude" counts, even when a later one is followed by "worktrees".
        {"/home/u/.claude/x/.claude/worktrees/y", std::nullopt},
        // A failed Claude test falls through to Codex.
        {"/home/u/.claude/x/.codex/worktrees/y", "Codex"},
        {"/home/u/.claude", std::nullopt},
        {"/home/u/.claude/", std::nullopt},
        {"/home/u/.Claude/worktrees/x", std::nullopt},
        {"/home/u/claude/worktrees/x", std::nullopt},
        {"/home/u/.claude-worktrees/x", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(maker(c.path), c.agent) << c.path;
}
