/*
 * Classifies a tool as found when its command is on the search path, as having traces when only
 * its agent folder exists under the home, and as missing otherwise.
 */
#include "corvale/tool_presence.h"

#include <system_error>

#include "corvale/shell.h"

namespace corvale {

ToolPresence presence(Tool tool, const std::filesystem::path& home) {
    // Passes the shell's effective path and the program's environment.
    return presence(tool, home, Shell::effectivePath(), programEnvironment());
}

ToolPresence presence(Tool tool, const std::filesystem::path& home,
                      const std::vector<std::string>& searchPath, const Environment& environment) {
    // A command on the path wins even when no agent folder exists.
    if (Shell::find(std::string(command(tool)), searchPath)) return ToolPresence::found;
    std::error_code error;  // an unreadable folder counts as absent
    if (std::filesystem::is_directory(agentFolder(tool, home, environment), error))
        return ToolPresence::traces;
    return ToolPresence::missing;
}

}  // namespace corvale
