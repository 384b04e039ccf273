// Names of installed applications from their desktop entries, so a terminal or editor that is in
// no table of ours is still named as its menu names it.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include "corvale/files.h"
#include "corvale/paths.h"
#include "corvale/running_scanner.h"
#include "corvale/shell.h"
#include "corvale/split.h"

namespace corvale::RunningScanner {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t entryLimit = 256 * 1024;  // far above any real entry
constexpr int entryLevels = 8;                     // subfolders of "applications" looked into

// The escapes of the entry format's string values.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default:
                out += '\\';
                out += next;
        }
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The programs an entry starts (see `RunningRules::AppNames`), with its name; no programs for a
// hidden entry or one that is no application.
struct Entry {
    std::string name;
    std::vector<std::string> programs;
};

// The keys of the program at `at` in an entry's command: its base name and, when the file is
// there, its real path. A runner gives none: it says nothing about what the entry starts. A
// script counts by its absolute path, an executable also by its name on the search path.
void addProgram(Entry& entry, const std::vector<std::string>& command, std::size_t at,
                const std::vector<std::string>& searchPath) {
    const std::string& word = command[at];
    const bool script = at > 0 && RunningRules::isInterpreter(RunningRules::lastComponent(command[at - 1]));
    const auto base = RunningRules::lastComponent(word);
    if (base.empty() || (!script && RunningRules::isRunner(base))) return;
    entry.programs.emplace_back(base);
    std::optional<fs::path> file;
    if (word.starts_with('/')) {
        file = word;
    } else if (!script && word.find('/') == std::string::npos) {
        file = Shell::find(word, searchPath);
    }
    std::error_code error;
    if (file) {
        if (auto real = fs::canonical(*file, error); !error) entry.programs.push_back(real.string());
    }
}

Entry readEntry(const fs::path& file, const std::vector<std::string>& searchPath) {
    std::error_code error;
    if (fs::file_size(file, error) > entryLimit || error) return {};
    std::ifstream in(file);
    std::string exec, tryExec, type;
    Entry entry;
    bool hidden = false;
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        const auto text = trimmed(line);
        if (text.starts_with('[')) {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inMainGroup || text.starts_with('#') || equals == std::string_view::npos) continue;
        const auto key = trimmed(text.substr(0, equals));
        const auto value = unescaped(trimmed(text.substr(equals + 1)));
        if (key == "Name") entry.name = value;
        if (key == "Exec") exec = value;
        if (key == "TryExec") tryExec = value;
        if (key == "Type") type = value;
        if (key == "Hidden") hidden = value == "true";
    }
    if (hidden || type != "Application" || entry.name.empty()) return {};
    const auto command = execWords(exec);
    if (const auto at = RunningRules::programAt(command)) addProgram(entry, command, *at, searchPath);
    if (!tryExec.empty()) addProgram(entry, {tryExec}, 0, searchPath);
    return entry;
}

// The entries of one applications folder by desktop-file id (subfolders joined by "-"), sorted. No
// menu keeps its entries deeper than a few folders down, so a deeper tree costs nothing more.
std::vector<std::pair<std::string, fs::path>> entriesIn(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> entries;
    forEachBelow(folder, entryLevels, [&](const fs::directory_entry& entry, int) {
        const auto& path = entry.path();
        std::error_code kind;
        if (path.extension() != ".desktop" || !entry.is_regular_file(kind)) return;
        auto id = path.lexically_relative(folder).string();
        std::replace(id.begin(), id.end(), '/', '-');
        entries.emplace_back(std::move(id), path);
    });
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

std::vector<std::string> execWords(std::string_view exec) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c == '\\' && i + 1 < exec.size() ? exec[++i] : c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) out.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            quoted = c == '"';
            if (!quoted) word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

RunningRules::AppNames desktopNames(const std::vector<fs::path>& dataFolders,
                                    const std::vector<std::string>& searchPath) {
    RunningRules::AppNames names;
    std::set<std::string> seenIds;
    for (const auto& folder : dataFolders) {
        for (const auto& [id, file] : entriesIn(folder / "applications")) {
            if (!seenIds.insert(id).second) continue;
            auto entry = readEntry(file, searchPath);
            for (auto& program : entry.programs) names.emplace(std::move(program), entry.name);
        }
    }
    return names;
}

RunningRules::AppNames desktopNames() {
    std::vector<fs::path> folders{dataHome()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (const auto folder : splitNonEmpty(list, ':')) {
        if (folder.starts_with('/')) folders.push_back(standardized(std::string(folder)));
    }
    return desktopNames(folders, Shell::effectivePath());
}

}  // namespace corvale::RunningScanner
