#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "corvale/limits.h"

namespace corvale {

// Whether an agent is on this machine.
enum class ToolPresence {
    found,    // its command is on the search path
    traces,   // no command, but its data folder is in the home folder
    missing,  // neither
};

// On the program's effective search path.
ToolPresence presence(Tool tool, const std::filesystem::path& home);
ToolPresence presence(Tool tool, const std::filesystem::path& home, const std::vector<std::string>& searchPath);

}  // namespace corvale
