#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "corvale/limits.h"

namespace corvale {

// Environment variables by name.
using Environment = std::map<std::string, std::string>;

// The program's own environment.
Environment programEnvironment();

// Where an agent keeps its data: $CLAUDE_CONFIG_DIR for Claude Code and $CODEX_HOME for Codex when
// set to an absolute path, else HOME/.claude and HOME/.codex.
std::filesystem::path agentFolder(Tool tool, const std::filesystem::path& home, const Environment& environment);

// Where the agent writes its session logs: "projects" (Claude Code) or "sessions" (Codex) in its
// folder.
std::filesystem::path sessionLogFolder(Tool tool, const std::filesystem::path& home,
                                       const Environment& environment);

}  // namespace corvale
