#pragma once

// The one object behind every view: all state of the application, its settings, its periodic
// work and the words of every line the user reads. Lives on the GUI thread. See README.md in this
// folder for how observation, time, coroutines and the services work.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvale/cleaner.h"
#include "corvale/disk.h"
#include "corvale/limits.h"
#include "corvale/models.h"
#include "corvale/monitor.h"
#include "corvale/running.h"
#include "corvale/spending.h"
#include "corvale/tool_presence.h"
#include "model/hotkey.h"
#include "model/observation.h"
#include "model/services.h"
#include "model/tasks.h"

namespace brindlecap {

using corvale::Date;

class Defaults;

// "The distant past": 1 January of the year 1, before any real date.
inline constexpr Date distantPast = -62135596800.0;

class AppModel : public QObject {
    Q_OBJECT

public:
    enum class Tab { disk = 0, running = 1, usage = 2, settings = 3 };
    enum class Place { automatic = 0, notch = 1, menuBar = 2, both = 3 };
    static std::optional<Place> placeFromRaw(std::int64_t raw);

    // One choice of how far back the usage rate is measured.
    struct Pace {
        QString title;
        double seconds;
    };
    // One choice of the lead time of the limit heads-up; no minutes: "Off".
    struct HeadsUp {
        QString title;
        std::optional<double> minutes;
    };
    // Progress of a stop or a removal: `done` handled of `total`.
    struct Progress {
        int done = 0;
        int total = 0;
        bool operator==(const Progress&) const = default;
    };
    // The slower-pace preview: the limit under the user's drag and the date dragged to.
    struct Trial {
        corvale::Forecast forecast;
        Date date = 0;
    };
    // One row of the Disk tab: the candidates of one category and safety, largest first.
    struct DiskRow {
        std::string id;  // "safe-docker", "review-buildFolders"
        corvale::Category category;
        QString title;
        corvale::Safety safety;
        std::vector<corvale::Candidate> items;

        QString detail() const;
        std::optional<QString> afterwards() const;
    };
    // The island's header line.
    struct Head {
        QString left;
        std::optional<QString> right{};
        std::optional<QString> number{};
        std::optional<QString> unit{};
        bool isTrial = false;
        std::optional<QString> tip{};
        bool operator==(const Head&) const = default;
        QString sentence() const;
    };

    // The application's model, made on first use from Services::system() unless `makeShared`
    // came first. Read it after the QApplication exists.
    static AppModel& shared();
    // Makes the shared model from these services; only before its first use.
    static AppModel& makeShared(Services services);

    // A model of its own (tests, and the shared one): reads the settings and the small facts now.
    // The core's services must be set; any other piece left unset gets its stand-in.
    explicit AppModel(Services services, QObject* parent = nullptr);
    ~AppModel() override;

    // Tables, in the order the Settings page offers them. Titles follow the user's locale.
    static std::vector<Pace> paces();
    static std::vector<HeadsUp> headsUps();  // indexed by `signalBefore`
    static std::vector<QString> steps();     // the setup's steps: "Where", "Watch"

    // ---- Panel and signals
    Observed<Tab> tab{Tab::disk};
    Observed<Tab> previous{Tab::disk};
    Observed<bool> goesRight{true};
    Observed<bool> isOpen{false};
    Observed<std::optional<corvale::Limit::Window>> usageWindow;
    bool hasGrown = false;
    Observed<std::optional<QString>> signal;
    Observed<std::optional<Tab>> signalTab;
    std::function<void()> signalAction;
    Observed<std::optional<QString>> updateVersion;
    std::function<void()> installUpdate;
    Observed<Date> now;

    // ---- Settings (the persisted ones write the user defaults on every assignment)
    Observed<int> pace;
    Observed<int> signalBefore;
    Observed<bool> diskSignals;
    Observed<Place> place;
    Observed<Hotkey> hotkey;
    Observed<bool> isRecording{false};
    Observed<std::optional<QString>> hotkeyProblem;
    Observed<std::set<corvale::Tool>> watches;
    Observed<std::vector<std::string>> toolFolders;
    Observed<std::optional<std::vector<std::string>>> chosenFolders;
    Observed<std::optional<QString>> folderProblem;
    Observed<bool> startsAtLogin{false};
    Observed<std::optional<QString>> loginProblem;
    Observed<std::optional<QString>> moveProblem;
    Observed<std::optional<QString>> watchProblem;
    Observed<bool> loginNeedsApproval{false};
    // What is wrong with the settings file: it cannot be saved, or it was set aside unread.
    Observed<std::optional<QString>> settingsProblem;

    // ---- Usage
    Observed<std::vector<corvale::Limit>> limits;
    Observed<std::optional<corvale::Spending>, Notify::always> spending;
    Observed<std::vector<corvale::Forecast>> forecasts;
    Observed<bool> hasAskedLimits{false};
    Observed<std::optional<Trial>, Notify::always> trial;
    std::map<corvale::Tool, Date> answered;
    std::set<std::string> signalled;
    Observed<std::map<corvale::Tool, corvale::ToolPresence>> presence;
    Observed<std::set<corvale::Tool>> isReading;
    Observed<std::set<corvale::Tool>> hasAsked;
    // The tools whose account is signed in with an API key, which has no usage limits to show.
    Observed<std::set<corvale::Tool>> keyOnly;

    // ---- Setup
    Observed<bool> isSetup{true};
    Observed<int> step{0};
    bool isFirstFetch = true;
    Observed<bool> wantsLogin{true};

    // ---- Running
    Observed<std::vector<corvale::RunningItem>> running;
    Observed<bool> isLookingRunning{false};
    Observed<std::optional<Date>> lastRunningLook;
    // A tick notifies even when it changes nothing.
    Observed<std::set<std::string>, Notify::always> runningSelected;
    Observed<std::optional<Progress>, Notify::always> stopping;
    Observed<std::optional<QString>> runningHint;

    // ---- Disk
    Observed<corvale::DiskSpace> disk;
    Observed<std::vector<corvale::Snapshot>> history;
    Observed<std::map<corvale::Category, corvale::ScanResult>, Notify::always> results;
    Observed<std::vector<DiskRow>, Notify::always> rows;
    Observed<bool> isScanning{false};
    Observed<std::optional<Date>> lastScan;
    Observed<std::set<std::string>> selected;
    Observed<std::set<std::string>> expanded;
    Observed<bool> asks{false};
    Date askedAt = distantPast;
    Observed<std::optional<Progress>, Notify::always> removing;
    Observed<std::optional<QString>> hint;
    bool scanAgain = false;

    // ---- Signals, announcements, small facts
    // Shows the one-line signal at the closed island (never while the panel is open), reads it
    // out, and clears it after 30 s unless another text replaced it.
    void show(const QString& text, std::optional<Tab> opens = std::nullopt,
              std::function<void()> action = nullptr);
    // An update is ready to install: keeps its version and signals it.
    void updateFound(const QString& version);
    // Reads a text out through the accessibility service.
    void announce(const QString& text);
    // The application's version ("0.1.0").
    static QString version();
    // No screen on this platform has a camera notch: the island always draws its own.
    static bool hasNotch() { return false; }

    // ---- Machinery
    Defaults& defaults() const { return *services_.defaults; }
    const Services& services() const { return services_; }
    const std::filesystem::path& home() const { return services_.home; }
    Tasks& tasks() { return tasks_; }
    // The present instant from the injected clock (the observed `now` moves only every 15 s).
    Date currentDate() const;
    // Makes the changes `change` makes carry `spring` to the views (none under reduced motion).
    template <class F>
    void animate(Spring spring, F&& change) {
        const AnimationScope scope(reducesMotion() ? Animation() : Animation(spring));
        std::forward<F>(change)();
    }
    bool reducesMotion() const;

    // ---- Usage refresh and forecasts (app_model_usage.cpp)
    void forecast();
    QCoro::Task<> refreshUsage();
    std::vector<corvale::Forecast> watched() const;
    QCoro::Task<> checkPresence();
    QString status(corvale::Tool tool) const;
    // The highest share used of the tools' limits, a limit whose reset has passed counting as
    // reset (0%) until its tool answers again; none without limits of these tools.
    std::optional<double> highestUsed(const std::set<corvale::Tool>& tools) const;
    bool canLocate(corvale::Tool tool) const;
    QCoro::Task<> locate(corvale::Tool tool);
    void signalIfNeeded();
    std::optional<QString> usageEmpty() const;
    QString paceResult() const;
    bool showsUsage() const;

    // ---- Running side (app_model_running.cpp)
    void refreshRunning();
    QCoro::Task<> lookRunning();
    std::vector<corvale::RunningItem> leftRunning() const;
    std::vector<corvale::RunningItem> runningSelection() const;
    QString defaultRunningHint() const;
    QString meta(const corvale::RunningItem& item) const;
    void chooseRunning(const std::vector<std::string>& ids, bool on);
    void stopRunning();

    // ---- Disk scan and rows, selection and removal (app_model_disk.cpp)
    void refreshDisk();
    void rescan();
    QCoro::Task<> scan();
    corvale::ScanSettings scanSettings() const;
    std::vector<DiskRow> makeRows(corvale::Safety safety) const;
    bool isLooking() const;
    std::vector<QString> safeNames() const;
    QString defaultHint() const;
    // What the last scan says of the Docker engine: on another computer, or answers that couldn't
    // be read (Settings shows it); none for an engine that answered, or none running.
    std::optional<QString> dockerNote() const;
    void choose(const std::vector<std::string>& ids, bool on);
    void remove();
    void finish(const corvale::CleanupReport& report, corvale::ScanResult trash);
    // The ticked candidates the rows list, in row and item order: views into `rows`, valid until
    // they change (a candidate is costly to copy).
    std::vector<const corvale::Candidate*> selection() const;
    std::optional<QString> warning() const;

    // ---- Navigation (app_model_navigation.cpp)
    void go(Tab tab);
    void land(Tab tab);
    void toggleSettings();
    bool escape();

    // ---- Start-up and periodic tasks (app_model_startup.cpp)
    void start();
    QCoro::Task<> watchRunning();
    QCoro::Task<> watchDisk();
    QString runningSignal(const std::vector<corvale::RunningItem>& items) const;
    std::optional<QString> weekSignal() const;
    QString addedSignal(std::int64_t added) const;
    QString cleanSignal() const;

    // ---- Header lines and the glance (app_model_head.cpp)
    Head head() const;
    std::int64_t canGo() const;
    std::optional<corvale::Forecast> urgent() const;
    std::optional<QString> glance() const;
    QString glanceTip() const;
    QString leftBehind() const;

    // ---- Settings operations (app_model_settings.cpp)
    void setStartsAtLogin(bool on);
    bool isOutsideApplications() const;
    QCoro::Task<> moveToApplications();
    QCoro::Task<> addProjectFolders();
    void removeProjectFolder(const std::string& path);

    // ---- First-run setup (app_model_setup.cpp)
    void setupNext();
    void setStep(int step);
    void finishSetup();
    void keepDefaults();
    QString watchLine() const;
    bool shouldAutoOpen();

private:
    // Ticks or unticks ids in one of the two selections.
    template <Notify notify>
    static void tick(Observed<std::set<std::string>, notify>& selection,
                     const std::vector<std::string>& ids, bool on) {
        selection.modify([&](auto& ticked) {
            for (const auto& id : ids) {
                if (on)
                    ticked.insert(id);
                else
                    ticked.erase(id);
            }
        });
    }
    void loadSettings();
    void persistSettings();
    void followSettingsFile();   // app_model_store.cpp
    void readSettingsProblem();  // app_model_store.cpp
    QCoro::Task<> clearSignal(QString text);
    // The limit heads-up on the signal line now, with its window's key in `signalled`.
    struct HeadsUpShown {
        QString text;
        std::string key;
    };
    std::optional<HeadsUpShown> headsUp_;

    // Usage refresh (app_model_usage.cpp). Each refresh is a numbered read; a tool's result from a
    // read older than the newest answer merged for that tool is dropped, and so is older spending.
    void mergeLimits(corvale::Tool tool, std::optional<std::vector<corvale::Limit>> answer,
                     std::uint64_t read, bool apiKey = false);
    QCoro::Task<> recheckUsage();
    std::uint64_t usageReads_ = 0;
    std::map<corvale::Tool, std::uint64_t> limitsRead_;
    std::uint64_t spendingRead_ = 0;

    // Running side (app_model_running.cpp).
    QCoro::Task<> stopItems(std::vector<corvale::RunningItem> items);

    // What the later parts do after an assignment, besides persisting (each in its own file).
    void paceDidSet();                                            // app_model_usage.cpp
    void watchesDidSet(const std::set<corvale::Tool>& previous);  // app_model_usage.cpp
    void resultsDidSet();                                         // app_model_disk.cpp
    void selectedDidSet(const std::set<std::string>& previous);   // app_model_disk.cpp
    void asksDidSet(bool previous);                               // app_model_disk.cpp

    // The disk side's own (app_model_disk.cpp).
    QCoro::Task<> clean(std::vector<corvale::Candidate> candidates);
    void keepRemovedOut(corvale::ScanResult& result);
    std::set<std::string> cleanedWhileScanning_;  // ids a removal cleaned during the running scan
    std::optional<corvale::ScanResult> trashWhileScanning_;  // as a removal during the scan left it

    void forgetKeys();  // app_model_startup.cpp
    // Forever: awaits the step, then sleeps `period` seconds from the step's end.
    QCoro::Task<> repeat(QCoro::Task<> (AppModel::*step)(), double period);
    // Every 15 s: follows the machine's time zone, moves `now`, drops ended forecasts.
    QCoro::Task<> keepTime();
    void dropEndedForecasts();
    void moveOnFromPassedRunOuts();
    bool started_ = false;     // `start` ran
    Head setupHead() const;    // app_model_head.cpp
    Head diskHead() const;
    Head runningHead() const;
    Head usageHead() const;

    Services services_;
    Tasks tasks_;
};

// The category's row title and explanation for a safety (app_model_disk.cpp).
QString categoryTitle(corvale::Category category, corvale::Safety safety);
QString categoryDetail(corvale::Category category, corvale::Safety safety);
// The sum of the candidates' bytes.
std::int64_t total(const std::vector<corvale::Candidate>& candidates);
// A candidate's title as the Disk tab shows it, and its explanation (the title, ". " and its
// reason): outside text, each part isolated (Wording::isolated).
QString candidateTitle(const corvale::Candidate& candidate);
QString candidateDetail(const corvale::Candidate& candidate);

}  // namespace brindlecap
