/*
 * Works out where each coding agent keeps its settings and session logs: the folder named by its
 * environment variable when that holds an absolute path, else a hidden folder under home.
 */
#include "corvale/agent_folders.h"

extern char** environ;

namespace corvale {

Environment programEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        // Entries without '=' are skipped; a later entry for a name replaces an earlier one.
        if (equals != std::string_view::npos)
            environment.insert_or_assign(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::filesystem::path agentFolder(Tool tool, const std::filesystem::path& home, const Environment& environment) {
    const auto set = environment.find(tool == Tool::claude ? "CLAUDE_CONFIG_DIR" : "CODEX_HOME");
    // A relative or empty setting falls back to the default.
    if (set != environment.end() && set->second.starts_with('/')) return set->second;
    return home / (tool == Tool::claude ? ".claude" : ".codex");
}

std::filesystem::path sessionLogFolder(Tool tool, const std::filesystem::path& home,
                                       const Environment& environment) {
    return agentFolder(tool, home, environment) / (tool == Tool::claude ? "projects" : "sessions");
}

}  // namespace corvale
