/*
 * Recognizes applications in the Linux application folders and tells which command lines point at
 * them. application classifies one entry as an AppImage file or an application folder and records
 * the folder's top-level desktop entries and executables. execLines and desktopEntries pull
 * command lines out of desktop or unit definitions, names tests a command line against an
 * application, and mainExecutable picks the file whose access time stands for the last run. forms
 * and endsWord are shared by the matching steps, so a path is matched in the same way by each.
 */
#include "scanners/linux_apps.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "corvale/paths.h"
#include "scanners/app_bundle.h"
#include "scanners/leftover_folders.h"

namespace corvale::apps {
namespace fs = std::filesystem;
namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool endsWithNoCase(const std::string& name, std::string_view suffix) {
    // Strictly longer than the suffix: a file named just ".AppImage" is not taken, since its title
    // would be empty.
    return name.size() > suffix.size() && lowered(name.substr(name.size() - suffix.size())) == suffix;
}

bool isRegular(const struct stat& info) { return S_ISREG(info.st_mode); }
// Any execute bit counts, for owner, group or others; the file need not be runnable by the current
// user.
bool isExecutable(const struct stat& info) { return isRegular(info) && (info.st_mode & 0111) != 0; }

// What may follow a file's path where a command line names it.
bool endsWord(std::string_view text, std::size_t at) {
    return at == text.size() || text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '"' ||
           text[at] == '\'' || text[at] == ';';
}

// The two ways a command line may write the application's path.
std::vector<std::string> forms(const Application& app) {
    std::vector<std::string> result{app.path.string()};
    // The real path is added only when it differs, so a path without links is searched once.
    if (app.real != result.front()) result.push_back(app.real);
    return result;
}

// The first existing file inside the folder that `text` names by a path starting in it.
std::optional<fs::path> programIn(std::string_view text, const Application& app) {
    for (const auto& form : forms(app)) {
        const std::string prefix = form + "/";
        for (auto at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
            // A path that opens after a quote runs to the matching quote and may hold spaces;
            // otherwise it stops where endsWord allows. For `Exec="/opt/My App/run" %U` and form
            // "/opt/My App", the path taken is "/opt/My App/run".
            const char quote = at > 0 && (text[at - 1] == '"' || text[at - 1] == '\'') ? text[at - 1] : 0;
            auto end = at;
            while (end < text.size() && (quote ? text[end] != quote : !endsWord(text, end))) ++end;
            const fs::path program = standardized(std::string(text.substr(at, end - at)));
            struct stat info {};
            // The standardized path must still lie in the form's folder, so ".." components cannot
            // step out, and the file it resolves to must lie inside the application's real folder.
            if (liesInside(program.native(), form) && ::stat(program.c_str(), &info) == 0 && isRegular(info) &&
                liesInside(realPath(program).native(), app.real)) {
                return program;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Application> application(const fs::path& entry) {
    struct stat info {};
    // lstat, so a link is neither a regular file nor a folder here and is rejected.
    if (::lstat(entry.c_str(), &info) != 0) return std::nullopt;
    const std::string name = entry.filename().string();
    if (isRegular(info)) {
        if (!endsWithNoCase(name, ".appimage")) return std::nullopt;
        // 9 is the length of ".AppImage": "Tool.AppImage" gets the title "Tool".
        return Application{entry, realPath(entry).string(), false, name.substr(0, name.size() - 9), {}, {}};
    }
    if (!S_ISDIR(info.st_mode)) return std::nullopt;
    Application app{entry, realPath(entry).string(), true, name, {}, {}};
    for (const auto& child : leftovers::children(entry)) {
        struct stat item {};
        if (::lstat(child.c_str(), &item) != 0) continue;
        if (isRegular(item) && endsWithNoCase(child.filename().string(), ".desktop")) app.desktopFiles.push_back(child);
        // lstat again, so links inside the folder are never counted; an executable desktop file
        // goes into both lists.
        if (isExecutable(item)) app.executables.push_back(child);
    }
    if (app.desktopFiles.empty() && app.executables.empty()) return std::nullopt;
    // Sorting by name makes mainExecutable's fallbacks independent of listing order.
    std::sort(app.desktopFiles.begin(), app.desktopFiles.end());
    std::sort(app.executables.begin(), app.executables.end());
    return app;
}

std::string execLines(const std::string& definition) {
    std::istringstream lines(definition);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Spaces and tabs before '=' are dropped from the key, so "Exec = run" counts, while the
        // value keeps everything after '='. Keys starting with "Exec" take in ExecStart,
        // ExecStartPre and the like.
        const std::string key = line.substr(0, line.find_last_not_of(" \t", equals - 1) + 1);
        if (key.starts_with("Exec") || key == "TryExec") text += (text.empty() ? "" : "\n") + line.substr(equals + 1);
    }
    return text;
}

std::vector<DesktopEntry> desktopEntries(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& child : leftovers::children(folder)) {
        // The extension is compared case-sensitively here, unlike the desktop-file test in
        // application.
        if (child.extension() == ".desktop") files.push_back(child);
    }
    std::sort(files.begin(), files.end());
    std::vector<DesktopEntry> entries;
    for (const auto& file : files) {
        // Files that readDefinition cannot read are skipped.
        if (const auto definition = readDefinition(file)) entries.push_back({file.stem().string(), execLines(*definition)});
    }
    return entries;
}

bool names(std::string_view text, const Application& app) {
    for (const auto& form : forms(app)) {
        if (app.isFolder) {
            // A folder is named only by a path inside it: "/opt/App/run" names "/opt/App", while
            // "/opt/AppOther" does not.
            if (text.find(form + "/") != std::string_view::npos) return true;
            continue;
        }
        for (auto at = text.find(form); at != std::string_view::npos; at = text.find(form, at + 1)) {
            // An AppImage's path must end a word: "/opt/Tool.AppImage --x" names it,
            // "/opt/Tool.AppImage.bak" does not.
            if (endsWord(text, at + form.size())) return true;
        }
    }
    return false;
}

std::optional<fs::path> mainExecutable(const Application& app, const DesktopEntry* entry) {
    if (!app.isFolder) return app.path;
    if (entry) {
        // The given entry's command line is tried first, then each desktop file in the folder in
        // name order.
        if (auto program = programIn(entry->exec, app)) return program;
    }
    for (const auto& file : app.desktopFiles) {
        const auto definition = readDefinition(file);
        if (!definition) continue;
        if (auto program = programIn(execLines(*definition), app)) return program;
    }
    const std::string name = lowered(app.title);
    for (const auto& executable : app.executables) {
        // The whole file name must equal the title, ignoring ASCII case: "tool" matches a folder
        // "Tool", "tool.sh" does not.
        if (lowered(executable.filename().string()) == name) return executable;
    }
    if (app.executables.size() == 1) return app.executables.front();
    return std::nullopt;
}

}  // namespace corvale::apps
