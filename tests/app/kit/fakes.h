#pragma once

// Fakes of the model's services, a fake clock, and a harness that builds an AppModel from them.
//
// Fakes answer from std::function members that a test sets before the model calls them; the
// blocking ones run on the model's pool, so a test that wants to hold one there uses a Gate.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/print.h"
#include "kit/temp_dir.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/defaults.h"
#include "model/services.h"

namespace testkit {

using corvale::Date;

// Fake time: nothing moves until the test advances it. Wall clock and continuous clock move
// together; `setNow` moves the wall clock alone.
class FakeClock final : public brindlecap::Clock {
public:
    explicit FakeClock(Date start = 1'750'000'000);

    Date now() const override;
    double uptime() const override;
    void after(double seconds, QObject* context, std::function<void()> wake) override;

    // Moves time forward, waking each sleeper due by then in the order of its deadline, with the
    // clocks set to that deadline while it runs. Sleepers added meanwhile wake too when due.
    void advance(std::chrono::microseconds span);
    void setNow(Date date);
    // The machine's time zone as the model reads it: unchanged until the test moves it.
    std::string zone() const override { return zone_; }
    void setZone(std::string zone) { zone_ = std::move(zone); }
    // Sleepers not woken yet (whose context still lives).
    std::size_t sleepers() const;

private:
    struct Sleeper {
        std::int64_t deadline;  // microseconds of uptime
        std::uint64_t order;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> wake;
    };
    std::int64_t uptime_ = 0;  // microseconds
    Date offset_;              // the date at uptime 0
    std::uint64_t added_ = 0;
    std::vector<Sleeper> sleepers_;
    std::string zone_ = "America/New_York";
};

// Holds a worker thread until the test opens it.
class Gate {
public:
    // Blocks until the gate is open.
    void pass();
    void open();
    // Some thread has waited at the gate (or passed it).
    bool reached() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};

struct FakeUsage final : brindlecap::UsageService {
    std::function<std::optional<std::vector<corvale::Limit>>(Date)> claude = [](Date) {
        return std::nullopt;
    };
    std::function<std::optional<corvale::CodexLimits::Answer>()> codex = [] { return std::nullopt; };
    std::function<corvale::Spending(Date)> spend = [](Date) { return corvale::Spending(); };
    std::map<corvale::Tool, corvale::ToolPresence> presences;  // absent: missing
    std::vector<std::filesystem::path> searchFolders;          // as added, in order
    std::vector<std::string> forgotten;                        // key ids, in order

    std::optional<std::vector<corvale::Limit>> claudeLimits(Date now) override {
        return claude(now);
    }
    std::optional<corvale::CodexLimits::Answer> codexLimits() override { return codex(); }
    corvale::Spending spending(Date now) override { return spend(now); }
    corvale::ToolPresence presence(corvale::Tool tool) override;
    void addSearchFolder(const std::filesystem::path& folder) override {
        searchFolders.push_back(folder);
    }
    void forgetKey(const std::string& id) override { forgotten.push_back(id); }
};

struct FakeRunning final : brindlecap::RunningService {
    std::function<std::vector<corvale::RunningItem>()> look = [] {
        return std::vector<corvale::RunningItem>();
    };
    // Default: every item stops.
    std::function<std::optional<std::string>(const corvale::RunningItem&)> stopOne =
        [](const corvale::RunningItem&) { return std::optional<std::string>(); };

    std::vector<corvale::RunningItem> scan() override { return look(); }
    std::vector<corvale::RunningStopper::Outcome> stop(
        const std::vector<corvale::RunningItem>& items, const Progress& progress) override;
};

// A scan that yields the results it is given, in order; `gate`, when set, is passed before each,
// and `gates[i]`, when there is one, before result i (and `gates[results.size()]` before the end).
struct FakeFeed final : brindlecap::ScanFeed {
    std::vector<corvale::ScanResult> results;
    std::shared_ptr<Gate> gate;
    std::vector<std::shared_ptr<Gate>> gates;
    std::size_t given = 0;
    std::optional<corvale::ScanResult> next() override;
};

struct FakeDisk final : brindlecap::DiskService {
    corvale::DiskSpace free{500'000'000'000, 100'000'000'000};
    std::vector<corvale::Snapshot> stored;
    bool historyFails = false;
    // Each scan's feed; default: a scan that finds nothing.
    std::function<std::unique_ptr<brindlecap::ScanFeed>(const corvale::ScanSettings&)> feed =
        [](const corvale::ScanSettings&) { return std::make_unique<FakeFeed>(); };
    std::function<corvale::ScanResult()> trashResult = [] {
        return corvale::ScanResult(corvale::Category::trash, {});
    };
    // Default: every candidate is cleaned.
    std::function<std::optional<std::string>(const corvale::Candidate&)> cleanOne =
        [](const corvale::Candidate&) { return std::optional<std::string>(); };
    std::vector<std::string> projectFolders;
    std::function<std::vector<std::string>(const std::filesystem::path&,
                                           const std::vector<std::string>&)>
        adding = [](const std::filesystem::path& folder, std::vector<std::string> folders) {
            folders.insert(folders.begin(), folder.string());
            return folders;
        };
    // Default: the stored project folders are kept as they are.
    std::function<std::vector<std::string>(const std::vector<std::string>&)> checking =
        [](const std::vector<std::string>& folders) { return folders; };
    int scans = 0;

    corvale::DiskSpace space() override { return free; }
    std::vector<corvale::Snapshot> history() override { return stored; }
    std::vector<corvale::Snapshot> addSnapshot(const corvale::Snapshot& snapshot) override;
    std::unique_ptr<brindlecap::ScanFeed> scan(const corvale::ScanSettings& settings) override;
    corvale::ScanResult trash() override { return trashResult(); }
    corvale::CleanupReport clean(const std::vector<corvale::Candidate>& candidates,
                                 const corvale::ScanSettings& settings,
                                 const Progress& progress) override;
    std::vector<std::string> foundProjectFolders() override { return projectFolders; }
    std::vector<std::string> addingProjectFolder(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& folders) override {
        return adding(folder, folders);
    }
    std::vector<std::string> checkedProjectFolders(
        const std::vector<std::string>& folders) override {
        return checking(folders);
    }
};

struct FakeLoginItem final : brindlecap::LoginItem {
    Status state = Status::notRegistered;
    bool fails = false;
    std::vector<bool> requests;
    Status status() override { return state; }
    bool setEnabled(bool on) override;
};

struct FakeInstaller final : brindlecap::Installer {
    bool installed = false;
    std::optional<brindlecap::InstallPart> fails;  // none: the copy works
    bool starts = true;
    int copied = 0, opened = 0, quitted = 0;
    bool isInstalled() override { return installed; }
    std::optional<brindlecap::InstallPart> copy() override;
    void open(std::function<void(bool)> done) override;
    void quit() override { ++quitted; }
};

// Answers each request with the next queued answer (cancelled when none is left).
struct FakePicker final : brindlecap::FilePicker {
    std::vector<std::vector<std::filesystem::path>> answers;
    std::vector<brindlecap::PickRequest> requests;
    void choose(const brindlecap::PickRequest& request,
                std::function<void(std::vector<std::filesystem::path>)> done) override;
};

struct FakeAnnouncer final : brindlecap::Announcer {
    std::vector<QString> said;
    void announce(const QString& text) override { said.push_back(text); }
};

struct FakeAccessibility final : brindlecap::Accessibility {
    bool reduced = false;
    bool contrast = false;
    bool reducesMotion() override { return reduced; }
    bool increasesContrast() override { return contrast; }
};

struct FakeUpdates final : brindlecap::Updates {
    bool offers = true;
    std::function<void(QString)> found;
    std::function<void()> ended;
    int installs = 0;
    bool offersUpdates() override { return offers; }
    void start(std::function<void(QString)> onFound, std::function<void()> onEnded) override;
    void install() override { ++installs; }
};

// The fakes, a defaults file in a temporary folder, and the model made from them on first use
// of `model()` (so a test can store settings and set the fakes up before).
class Harness {
public:
    Harness();
    ~Harness();

    brindlecap::AppModel& model();
    // Ends the model (the defaults stay), so that the next `model()` makes a new one.
    void restart();
    // Runs the event loop until the model has no posted or off-thread work left. Fails the test
    // when that takes longer than `limit` (something is stuck).
    void settle(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Settles, advances the fake time, settles again.
    void run(std::chrono::microseconds span);

    TempDir folder;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<brindlecap::Defaults> defaults;
    std::shared_ptr<FakeUsage> usage = std::make_shared<FakeUsage>();
    std::shared_ptr<FakeRunning> running = std::make_shared<FakeRunning>();
    std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    std::shared_ptr<FakeAnnouncer> announcer = std::make_shared<FakeAnnouncer>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();

    std::filesystem::path defaultsFile() const { return folder / "config/settings.json"; }
    brindlecap::Services services();

private:
    std::unique_ptr<brindlecap::AppModel> model_;
};

// Runs the event loop until `done` holds; fails the test after `limit`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace testkit
