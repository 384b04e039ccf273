/*
 * Builds the desktop entry's text and reads the autostart switches back out of one. `exec` quotes
 * and escapes a path, `text` puts that value into the template, and `startsProgram` scans an entry
 * line by line, trimming each line and each side of a key's `=`.
 */
#include "model/desktop_entry.h"

#include "model/desktop_template.h"

namespace brindlecap::DesktopEntry {

namespace {

constexpr std::string_view placeholder = "@BRINDLECAP_EXEC@";
// Any of these characters in the path makes `exec` wrap it in double quotes.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string exec(const std::filesystem::path& program) {
    const std::string& path = program.native();
    std::string quoted;
    if (path.find_first_of(reserved) == std::string::npos) {
        quoted = path;
    } else {
        quoted = "\"";
        for (const char c : path) {
            // Example: `/a$b` is quoted as `"/a\$b"`, and the loop below turns that into
            // `"/a\\$b"`.
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // The string escapes come on top of the quoting: a reader undoes them first.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            case '%':
                value += "%%";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::string text(const std::filesystem::path& program) {
    std::string entry = templateText;
    // Only the first placeholder is filled; a template without one is returned unchanged.
    if (const auto at = entry.find(placeholder); at != std::string::npos)
        entry.replace(at, placeholder.size(), exec(program));
    return entry;
}

bool startsProgram(std::string_view entry) {
    bool inMain = false;
    bool starts = true;
    while (!entry.empty()) {
        const auto end = entry.find('\n');
        // Trimming \r as well lets lines with CRLF endings compare equal to the plain keys and
        // headers.
        const std::string_view line = trimmed(entry.substr(0, end));
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only an exact [Desktop Entry] header opens the main group; any other header closes
            // it, so keys of other groups are ignored.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMain || equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        // Any value but the exact one does not block, and once a key blocks, a later line cannot
        // undo it; an entry with neither key, or an empty entry, starts the program.
        if (key == "Hidden") starts = starts && value != "true";
        if (key == "X-GNOME-Autostart-enabled") starts = starts && value != "false";
    }
    return starts;
}

}  // namespace brindlecap::DesktopEntry
