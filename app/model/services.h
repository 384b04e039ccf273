#pragma once

// What the model calls outside itself, each behind a small interface so that tests hand it fakes.
// `Services::system()` gives the real ones: the core (corvale) for usage, running and disk, the
// machine's clock, the user defaults file, the XDG autostart entry and the install under ~/.local,
// and for the desktop's pieces stand-ins until the shell provides its own.
//
// Calls marked "blocking" may take seconds to minutes: the model makes them on its pool
// (Tasks::offMain), never on the GUI thread, so they must be thread-safe. The others are small and
// made on the GUI thread.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvale/cleaner.h"
#include "corvale/codex_limits.h"
#include "corvale/disk.h"
#include "corvale/limits.h"
#include "corvale/models.h"
#include "corvale/monitor.h"
#include "corvale/running.h"
#include "corvale/running_stopper.h"
#include "corvale/spending.h"
#include "corvale/tool_presence.h"

namespace brindlecap {

class Clock;
class Defaults;

// The agents' limits, their spending and whether they are installed.
class UsageService {
public:
    virtual ~UsageService() = default;
    // Blocking. The Claude Code limits, none when the read failed (an empty list is an answer).
    virtual std::optional<std::vector<corvale::Limit>> claudeLimits(corvale::Date now) = 0;
    // Blocking. The Codex limits (or that the account has none, being signed in with an API key),
    // none when the read failed.
    virtual std::optional<corvale::CodexLimits::Answer> codexLimits() = 0;
    // Blocking. The spending estimate of the last 31 days, read incrementally; never fails.
    virtual corvale::Spending spending(corvale::Date now) = 0;
    // Blocking (file-system probes). Whether the agent is on this machine.
    virtual corvale::ToolPresence presence(corvale::Tool tool) = 0;
    // Puts a folder (or a file's folder) in front of the command runner's search path.
    virtual void addSearchFolder(const std::filesystem::path& folder) = 0;
    // Deletes a legacy stored key by its id; the outcome is not reported.
    virtual void forgetKey(const std::string& id) = 0;
};

// What development work was left running, and stopping it.
class RunningService {
public:
    using Progress = corvale::RunningStopper::Progress;
    virtual ~RunningService() = default;
    // Blocking. One look; never fails.
    virtual std::vector<corvale::RunningItem> scan() = 0;
    // Blocking. Stops the items one after another; `progress` is called on the pool's thread
    // before each item. One outcome per item, in order.
    virtual std::vector<corvale::RunningStopper::Outcome> stop(
        const std::vector<corvale::RunningItem>& items, const Progress& progress) = 0;
};

// The results of one disk scan as they come, one category at a time.
class ScanFeed {
public:
    virtual ~ScanFeed() = default;
    // Blocking. The next category's result; none once the scan has ended. One caller at a time.
    virtual std::optional<corvale::ScanResult> next() = 0;
};

// The disk: free space and its history, the scan, the cleaner and the project folders.
class DiskService {
public:
    using Progress = corvale::Cleaner::Progress;
    virtual ~DiskService() = default;
    // The home volume's total and free bytes; zeros when they cannot be read.
    virtual corvale::DiskSpace space() = 0;
    // The stored free-space history, oldest first; empty when missing or unreadable.
    virtual std::vector<corvale::Snapshot> history() = 0;
    // Adds a sample to the stored history and returns the new history; throws when the file
    // cannot be written.
    virtual std::vector<corvale::Snapshot> addSnapshot(const corvale::Snapshot& snapshot) = 0;
    // Starts a full scan and returns at once. Dropping the feed cancels the rest of the scan and
    // waits for its threads: drop an unfinished one on the pool, not on the GUI thread.
    virtual std::unique_ptr<ScanFeed> scan(const corvale::ScanSettings& settings) = 0;
    // Blocking (measures each item). The Trash category alone, now.
    virtual corvale::ScanResult trash() = 0;
    // Blocking. Cleans the candidates one after another; `progress` is called on the pool's
    // thread before each one.
    virtual corvale::CleanupReport clean(const std::vector<corvale::Candidate>& candidates,
                                         const corvale::ScanSettings& settings,
                                         const Progress& progress) = 0;
    // The project folders found in the home folder on their own.
    virtual std::vector<std::string> foundProjectFolders() = 0;
    // The project folders after adding one; throws a corvale::Refusal with its sentence.
    virtual std::vector<std::string> addingProjectFolder(
        const std::filesystem::path& folder, const std::vector<std::string>& folders) = 0;
    // The stored project folders that pass the rules of an added one, each once, in order. A
    // stand-in keeps them as they are.
    virtual std::vector<std::string> checkedProjectFolders(
        const std::vector<std::string>& folders) {
        return folders;
    }
};

// Opening at login.
class LoginItem {
public:
    enum class Status { enabled, requiresApproval, notRegistered };
    virtual ~LoginItem() = default;
    virtual Status status() = 0;
    // Registers (or unregisters) the application; false when that failed.
    virtual bool setEnabled(bool on) = 0;
};

// Where the application lives, and moving it to where it belongs.
// What an install puts in place: the program, its entry in the applications menu, its icon.
enum class InstallPart { program, menuEntry, icon };

class Installer {
public:
    virtual ~Installer() = default;
    // Whether the running application is installed (and needs no move).
    virtual bool isInstalled() = 0;
    // Puts a copy where installed applications live unless one is there; none when that worked,
    // else the part that could not be put in place.
    virtual std::optional<InstallPart> copy() = 0;
    // Starts the installed copy; `done` is called on the GUI thread with whether it started.
    virtual void open(std::function<void(bool started)> done) = 0;
    // Ends this instance.
    virtual void quit() = 0;
};

// What a file or folder chooser is asked for.
struct PickRequest {
    QString message;
    QString prompt;
    bool files = true;
    bool folders = false;
    bool several = false;
    bool showsHidden = false;
    std::filesystem::path start;
};

// Lets the user choose files or folders.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Shows the chooser without blocking; `done` is called on the GUI thread with the chosen
    // paths, empty when the user cancelled.
    virtual void choose(const PickRequest& request,
                        std::function<void(std::vector<std::filesystem::path>)> done) = 0;
};

// Reads texts out to the user through the accessibility service.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& text) = 0;
};

// The desktop's accessibility settings.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    virtual bool reducesMotion() = 0;
    virtual bool increasesContrast() = 0;
};

// Software updates: found ones are reported, the install is the update mechanism's own.
class Updates {
public:
    virtual ~Updates() = default;
    // Whether this mechanism looks for updates at all. Linux's has none of its own: packages
    // update through the package manager, so nothing offers to check or install.
    virtual bool offersUpdates() = 0;
    // Starts looking; `found` gets the version of an update ready to install, `ended` is called
    // when the offer is dealt with (installed, dismissed or attended to). Both on the GUI thread.
    virtual void start(std::function<void(QString version)> found, std::function<void()> ended) = 0;
    // Shows the mechanism's own interface for the found update.
    virtual void install() = 0;
};

struct Services {
    std::filesystem::path home;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Defaults> defaults;
    std::shared_ptr<UsageService> usage;
    std::shared_ptr<RunningService> running;
    std::shared_ptr<DiskService> disk;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<Installer> installer;
    std::shared_ptr<FilePicker> picker;
    std::shared_ptr<Announcer> announcer;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Updates> updates;
    // Threads of the model's pool: enough that blocking work never waits behind other work.
    int threads = 32;

    // The real machine: the user's home folder and defaults, the core, the system clock, the XDG
    // autostart entry and the install under ~/.local. The desktop's pieces (picker, announcer,
    // accessibility) do nothing until the shell sets its own, and updates find nothing (packages
    // update through the package manager).
    static Services system();
    // Gives every piece that is not set its stand-in: the system clock, defaults in memory, a
    // login item that is not registered (enabling fails), an installer that reports installed, and
    // the desktop's pieces of `system()`. The core's services have no stand-in: set them.
    void fillMissing();
};

}  // namespace brindlecap
