/*
 * Builds an AppModel on services that give the same answers every time, with a clock stopped at
 * kNow. It then sets the model's observable values to the states the pictures show. plain() clears
 * what would make the island show anything, and filled() sets limits, forecasts, leftovers and
 * running items. signal, open, openSetup and openUsage each start from filled() and change a few
 * values on top.
 */
#include "main/screens_fixture.h"

#include <QObject>

#include "model/clock.h"
#include "model/defaults.h"
#include "model/wording.h"
#include "pages/list_pages.h"

namespace brindlecap::screens {

namespace {

using corvale::Category;
using corvale::Date;

// Tuesday 10 June 2025, 10:00 in New York.
constexpr Date kNow = 1'749'564'000;

class FixedClock final : public Clock {
public:
    // Each time the model reads comes out the same, so relative times in the pictures never shift.
    Date now() const override { return kNow; }
    double uptime() const override { return 1000; }
    // The callback is dropped and never runs, so nothing the model schedules fires while the
    // pictures are taken.
    void after(double, QObject*, std::function<void()>) override {}  // time stands still
};

struct NoUsage final : UsageService {
    // No limits answer for either agent, yet presence reports every tool as found.
    std::optional<std::vector<corvale::Limit>> claudeLimits(Date) override { return {}; }
    std::optional<corvale::CodexLimits::Answer> codexLimits() override { return {}; }
    corvale::Spending spending(Date) override { return {}; }
    corvale::ToolPresence presence(corvale::Tool) override { return corvale::ToolPresence::found; }
    void addSearchFolder(const std::filesystem::path&) override {}
    void forgetKey(const std::string&) override {}
};

struct NoRunning final : RunningService {
    std::vector<corvale::RunningItem> scan() override { return {}; }
    std::vector<corvale::RunningStopper::Outcome> stop(const std::vector<corvale::RunningItem>&,
                                                       const Progress&) override {
        return {};
    }
};

struct FixedDisk final : DiskService {
    // The same disk space on every call, so the disk figures in the pictures stay fixed.
    corvale::DiskSpace space() override { return {494'000'000'000, 61'300'000'000}; }
    std::vector<corvale::Snapshot> history() override { return {}; }
    std::vector<corvale::Snapshot> addSnapshot(const corvale::Snapshot&) override { return {}; }
    // Scanning yields no feed; the leftovers come from pictureLeftovers() instead.
    std::unique_ptr<ScanFeed> scan(const corvale::ScanSettings&) override { return nullptr; }
    corvale::ScanResult trash() override { return {Category::trash, {}}; }
    corvale::CleanupReport clean(const std::vector<corvale::Candidate>&,
                                 const corvale::ScanSettings&, const Progress&) override {
        return {};
    }
    std::vector<std::string> foundProjectFolders() override { return {}; }
    std::vector<std::string> addingProjectFolder(const std::filesystem::path&,
                                                 const std::vector<std::string>& folders) override {
        // Returns the folders unchanged, so adding a folder never alters the list.
        return folders;
    }
};

// Fills only the fields the running rows show; the rest keep their defaults.
corvale::RunningItem running(const std::string& id, const std::string& title, std::int64_t memory,
                             Date started, corvale::RunningItem::Group group) {
    corvale::RunningItem item;
    item.id = id;
    item.title = title;
    item.memory = memory;
    item.started = started;
    item.group = group;
    return item;
}

}  // namespace

Fixture::Fixture() {
    // A fixed locale and time zone make words, numbers and times come out the same on any machine.
    Wording::useLocale("en_US", "America/New_York");
    Services services;
    // The home folder does not exist, and the defaults live only in memory.
    services.home = "/nonexistent/home";
    services.clock = std::make_shared<FixedClock>();
    services.defaults = std::make_shared<Defaults>();  // in memory
    services.defaults->setBoolean("didSetup", true);
    services.usage = std::make_shared<NoUsage>();
    services.running = std::make_shared<NoRunning>();
    services.disk = std::make_shared<FixedDisk>();
    model_ = std::make_unique<AppModel>(std::move(services));
}

Fixture::~Fixture() = default;

// Both agents stay watched (the default): a change of `watches` would start a usage refresh.
void Fixture::plain() {
    AppModel& m = *model_;
    // Leaves no signal, setup, limits, leftovers or running items behind from an earlier scene.
    m.isOpen.set(false);
    m.signal.set(std::nullopt);
    m.isSetup.set(false);
    m.limits.set({});
    m.forecasts.set({});
    m.results.set({});
    m.running.set({});
    m.lastRunningLook.set(std::nullopt);
}

void Fixture::filled() {
    AppModel& m = *model_;
    m.isOpen.set(false);
    m.signal.set(std::nullopt);
    m.isSetup.set(false);
    corvale::Limit session{corvale::Tool::claude, corvale::Limit::Window::fiveHours, std::nullopt,
                           62, kNow + 2 * 3600 + 40 * 60};
    corvale::Limit week{corvale::Tool::codex, corvale::Limit::Window::week, std::nullopt, 41,
                        kNow + 3 * 86400};
    m.limits.set({session, week});
    m.forecasts.set({corvale::Forecast(session, 16, kNow), corvale::Forecast(week, 0.4, kNow)});
    m.hasAskedLimits.set(true);
    m.presence.set({{corvale::Tool::claude, corvale::ToolPresence::found},
                    {corvale::Tool::codex, corvale::ToolPresence::found}});
    // Clears any pace trial left by openUsage.
    m.trial.set(std::nullopt);
    m.results.set(pictureLeftovers());  // the model makes the rows, as from a scan
    m.running.set({running("vite", "vite \u00b7 port 5173", 412'000'000, kNow - 3 * 3600 - 12 * 60,
                           corvale::RunningItem::Group::leftRunning),
                   running("rails", "rails server \u00b7 port 3000", 655'000'000, kNow - 5 * 3600,
                           corvale::RunningItem::Group::leftRunning),
                   running("postgres", "postgres container", 180'000'000, kNow - 26 * 3600,
                           corvale::RunningItem::Group::check)});
    // The running rows count as just looked at.
    m.lastRunningLook.set(kNow);
}

void Fixture::signal() {
    filled();
    model_->signal.set(QStringLiteral("Claude 5h runs out at 12:40 PM"));
}

void Fixture::open(AppModel::Tab tab) {
    filled();
    // The tab is set before the panel is opened.
    model_->tab.set(tab);
    model_->isOpen.set(true);
}

void Fixture::openUsage(Usage scene) {
    using corvale::Tool;
    using Window = corvale::Limit::Window;
    open(AppModel::Tab::usage);
    AppModel& m = *model_;
    const auto limit = [](Tool tool, Window window, double used, Date resetsAt) {
        return corvale::Limit{tool, window, std::nullopt, used, resetsAt};
    };
    // 9600 s after 10:00 is 12:40, the time the signal line names.
    const corvale::Limit claudeSession = limit(Tool::claude, Window::fiveHours, 62, kNow + 9600);
    const corvale::Limit claudeWeek = limit(Tool::claude, Window::week, 35, kNow + 4 * 86400);
    const corvale::Limit codexSession = limit(Tool::codex, Window::fiveHours, 18, kNow + 3 * 3600);
    const corvale::Limit codexWeek = limit(Tool::codex, Window::week, 41, kNow + 3 * 86400);
    std::vector<corvale::Forecast> forecasts{corvale::Forecast(claudeSession, 16, kNow),
                                             corvale::Forecast(claudeWeek, 0.5, kNow)};
    // Without an answer from Codex, both of its forecasts are left out.
    if (scene != Usage::oneUnanswered) {
        forecasts.push_back(corvale::Forecast(codexSession, 4, kNow));
        forecasts.push_back(corvale::Forecast(codexWeek, 0, kNow));
    }
    // When neither agent is installed, there are no forecasts and both tools are marked missing.
    if (scene == Usage::noneInstalled) {
        forecasts.clear();
        m.presence.set({{Tool::claude, corvale::ToolPresence::missing},
                        {Tool::codex, corvale::ToolPresence::missing}});
    }
    std::vector<corvale::Limit> limits;
    // Limits are taken from the forecasts, so the two lists always match.
    for (const auto& forecast : forecasts) limits.push_back(forecast.limit);
    m.limits.set(limits);
    m.forecasts.set(forecasts);
    m.usageWindow.set(std::nullopt);
    // A slower pace tried on Claude's session: out at 12:35 in place of 12:22.
    if (scene == Usage::trial) m.trial.set(AppModel::Trial{forecasts.front(), kNow + 9300});
}

void Fixture::openSetup(int step) {
    filled();
    model_->isSetup.set(true);
    // The step is set before the panel opens.
    model_->step.set(step);
    model_->isOpen.set(true);
}

}  // namespace brindlecap::screens
