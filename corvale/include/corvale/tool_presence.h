#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "corvale/agent_folders.h"
#include "corvale/limits.h"

namespace corvale {

// Whether an agent is on this machine.
enum class ToolPresence {
    found,    // its command is on the search path
    traces,   // no command, but its data folder is there (agentFolder)
    missing,  // neither
};

// On the program's effective search path, its data folder as its environment names it.
ToolPresence presence(Tool tool, const std::filesystem::path& home);
ToolPresence presence(Tool tool, const std::filesystem::path& home,
                      const std::vector<std::string>& searchPath,
                      const Environment& environment = {});

}  // namespace corvale
