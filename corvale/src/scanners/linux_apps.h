#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What counts as an application in the Linux application folders, and what points at one.
namespace corvale::apps {

struct Application {
    std::filesystem::path path;  // the AppImage or the folder
    std::string real;            // its real path
    bool isFolder = false;
    std::string title;  // its name, an AppImage's without ".AppImage"
    // A folder's top level: its desktop entries and executable files, by name.
    std::vector<std::filesystem::path> desktopFiles, executables;
};

// An AppImage (a regular file named *.AppImage in any case) or an application folder (a real folder
// holding a desktop entry or an executable file at its top level); none for anything else.
std::optional<Application> application(const std::filesystem::path& entry);

// The command lines of a systemd unit (ExecStart=, ExecStartPre=, ...) or desktop entry (Exec=,
// TryExec=), one a line.
std::string execLines(const std::string& definition);

struct DesktopEntry {
    std::string id;    // the file name without ".desktop"
    std::string exec;  // its command lines
};
// The desktop entries at the top level of a folder, by name.
std::vector<DesktopEntry> desktopEntries(const std::filesystem::path& folder);

// Whether `text` names the application: an AppImage's path as a whole, or a path inside a folder,
// written as given or as its real path.
bool names(std::string_view text, const Application& app);

// The file whose access time tells when the application last ran: an AppImage itself; for a
// folder, the program inside it that `entry` starts (else a desktop entry at its top level), else
// its executable named like the folder, else its only executable. None when it cannot be told.
std::optional<std::filesystem::path> mainExecutable(const Application& app, const DesktopEntry* entry);

}  // namespace corvale::apps
