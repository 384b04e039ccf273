#include "corvale/tool_presence.h"

#include <system_error>

#include "corvale/shell.h"

namespace corvale {
namespace {

const char* dataFolder(Tool tool) { return tool == Tool::claude ? ".claude" : ".codex"; }

}  // namespace

ToolPresence presence(Tool tool, const std::filesystem::path& home) {
    return presence(tool, home, Shell::effectivePath());
}

ToolPresence presence(Tool tool, const std::filesystem::path& home, const std::vector<std::string>& searchPath) {
    if (Shell::find(std::string(command(tool)), searchPath)) return ToolPresence::found;
    std::error_code error;  // an unreadable folder counts as absent
    if (std::filesystem::is_directory(home / dataFolder(tool), error)) return ToolPresence::traces;
    return ToolPresence::missing;
}

}  // namespace corvale
