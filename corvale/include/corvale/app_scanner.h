#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/date.h"
#include "corvale/models.h"
#include "corvale/scan_context.h"

namespace corvale {

// What the rule needs to know about one application.
struct AppFacts {
    std::optional<std::string> bundleID;  // on Linux, the id of the user's desktop entry that starts it
    bool isInUse = false;                      // it, or something inside it, is in use
    std::optional<std::int64_t> lastUsedDays;  // whole days since it was last opened
    std::optional<std::int64_t> addedDays;     // whole days since it was added to its folder
    std::vector<std::string> commands;         // terminal commands linking into it, sorted
    bool startsInBackground = false;           // a launch definition runs something inside it
    bool hasExtension = false;                 // it carries an app or system extension (never on Linux)
};

namespace AppRules {
// Whether an application not opened for `unusedDays` is offered, and how safely; none when it is
// not a candidate. Never safe: at best to be reviewed, blocked while it provides commands.
std::optional<Verdict> judge(const AppFacts& facts, int unusedDays);
}  // namespace AppRules

// When an application was last run, as far as the system can tell.
struct LastOpened {
    bool known = false;        // false: the system cannot tell, and the application is not offered
    std::optional<Date> date;  // none while known: never opened
};

// A folder of launch definitions and how its files are written.
struct LaunchFolder {
    enum class Format {
        propertyList,
        execLines
    };  // launchd plists; systemd units and desktop entries
    std::filesystem::path path;
    Format format;
};

// What the app scanner asks of the system. `systemAppPlatform()` reads this machine; tests give
// their own.
class AppPlatform {
public:
    virtual ~AppPlatform() = default;
    // Folders whose top level holds applications, in order.
    virtual std::vector<std::filesystem::path> applicationFolders(
        const std::filesystem::path& home) const = 0;
    // Folders whose symbolic links are terminal commands.
    virtual std::vector<std::filesystem::path> commandFolders() const = 0;
    // Folders of definitions that start programs in the background or at login.
    virtual std::vector<LaunchFolder> launchFolders(const std::filesystem::path& home) const = 0;
    // The folder of the user's desktop entries.
    virtual std::filesystem::path desktopEntries(const std::filesystem::path& home) const = 0;
    // When `program` (an AppImage, or the program an application folder runs) was last run.
    virtual LastOpened lastOpened(const std::filesystem::path& program) const = 0;
    // When the application was added to its folder, when the file system records it.
    virtual std::optional<Date> added(const std::filesystem::path& app) const = 0;
};

// This machine: the applications in ~/Applications and ~/.local/opt, the access time of a program
// where its mount keeps access times, the birth time where the file system records one.
const AppPlatform& systemAppPlatform();

namespace AppScanner {
// Applications at the top level of the application folders (AppImages and application folders)
// that have not been run for the settings' `unusedAppDays`, offered to go to the Trash.
ScanResult scan(const ScanContext& context, const AppPlatform& platform = systemAppPlatform());
}  // namespace AppScanner

}  // namespace corvale
