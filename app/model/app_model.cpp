#include "model/app_model.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "corvale/threads.h"
#include "model/clock.h"
#include "model/defaults.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Tool;

namespace {

AppModel* sharedModel = nullptr;  // made once, never released: it lives as long as the process

// Lists read from the settings keep at most this many entries: a hand-made file may hold any
// number, and every entry costs the scan, the search path and the Settings page their share.
constexpr std::size_t storedListLimit = 256;

int clamped(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// The first `storedListLimit` different entries, in their order.
std::vector<std::string> firstDistinct(std::vector<std::string> list) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    for (auto& entry : list) {
        if (kept.size() == storedListLimit) break;
        if (seen.insert(entry).second) kept.push_back(std::move(entry));
    }
    return kept;
}

}  // namespace

AppModel& AppModel::shared() {
    if (!sharedModel) sharedModel = new AppModel(Services::system());
    return *sharedModel;
}

AppModel& AppModel::makeShared(Services services) {
    Q_ASSERT(!sharedModel);
    if (!sharedModel) sharedModel = new AppModel(std::move(services));
    return *sharedModel;
}

namespace {

Services completed(Services services) {
    services.fillMissing();
    return services;
}

}  // namespace

AppModel::AppModel(Services services, QObject* parent)
    : QObject(parent),
      services_(completed(std::move(services))),
      tasks_(this, services_.clock, services_.threads) {
    // Work the system gives no thread cannot be done at all: the application says so and ends.
    tasks_.onThreadRefused([] {
        std::fprintf(stderr, "%s\n", std::string(corvale::threadRefused).c_str());
        QCoreApplication::exit(1);
    });
    now.load(currentDate());

    const auto status = services_.loginItem->status();
    startsAtLogin.load(status == LoginItem::Status::enabled);
    loginNeedsApproval.load(status == LoginItem::Status::requiresApproval);

    disk.load(services_.disk->space());

    defaults().registerDefaults({{"signalBefore", 1}, {"diskSignals", true}});
    loadSettings();
    followSettingsFile();
    isFirstFetch = isSetup();

    history.load(services_.disk->history());
    for (const auto& folder : toolFolders()) services_.usage->addSearchFolder(folder);

    persistSettings();
}

AppModel::~AppModel() {
    defaults().setSaveListener(nullptr);
}

std::optional<AppModel::Place> AppModel::placeFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<Place>(raw);
}

std::vector<AppModel::Pace> AppModel::paces() {
    std::vector<Pace> table;
    for (const double seconds : {900.0, 3600.0, 18000.0, 86400.0})
        table.push_back({Wording::duration(seconds), seconds});
    return table;
}

std::vector<AppModel::HeadsUp> AppModel::headsUps() {
    std::vector<HeadsUp> table;
    for (const double minutes : {15.0, 30.0, 60.0})
        table.push_back({Wording::duration(minutes * 60), minutes});
    table.push_back({u"Off"_s, std::nullopt});
    return table;
}

std::vector<QString> AppModel::steps() {
    return {u"Where"_s, u"Watch"_s};
}

// Each setting by its load rule; a stored value of the wrong type counts as absent.
void AppModel::loadSettings() {
    const Defaults& stored = defaults();
    const int lastPace = static_cast<int>(paces().size()) - 1;
    const int lastHeadsUp = static_cast<int>(headsUps().size()) - 1;
    pace.load(clamped(stored.integer("pace").value_or(0), 0, lastPace));
    signalBefore.load(clamped(stored.integer("signalBefore").value_or(1), 0, lastHeadsUp));
    diskSignals.load(stored.boolean("diskSignals").value_or(true));
    place.load(placeFromRaw(stored.integer("place").value_or(0)).value_or(Place::automatic));

    const auto storedHotkey = stored.data("hotkey");
    hotkey.load(storedHotkey ? Hotkey::from(*storedHotkey).value_or(Hotkey::standard())
                             : Hotkey::standard());

    if (const auto names = stored.strings("watch")) {
        std::set<Tool> tools;
        for (const auto& name : firstDistinct(*names)) {
            if (const auto tool = corvale::toolFromRaw(name)) tools.insert(*tool);
        }
        watches.load(std::move(tools));
    } else {
        watches.load({corvale::allTools.begin(), corvale::allTools.end()});
    }
    toolFolders.load(
        firstDistinct(stored.strings("toolFolders").value_or(std::vector<std::string>{})));
    // Stored project folders pass the rules of a folder added in Settings.
    if (const auto folders = stored.strings("projectFolders"))
        chosenFolders.load(services_.disk->checkedProjectFolders(firstDistinct(*folders)));
    else
        chosenFolders.load(std::nullopt);
    // Settings that cannot be saved would show the setup at every launch, its choices lost each
    // time: the defaults stand, and Settings says why.
    isSetup.load(!stored.boolean("didSetup").value_or(false) && !stored.saveProblem());
    step.load(stored.integer("setupStep").value_or(0) > 0 ? 1 : 0);
}

// The observers: each runs after every assignment, equal or not, and writes its setting at once.
void AppModel::persistSettings() {
    pace.didSet([this](const int&) {
        defaults().setInteger("pace", pace());
        paceDidSet();
    });
    signalBefore.didSet(
        [this](const int&) { defaults().setInteger("signalBefore", signalBefore()); });
    diskSignals.didSet(
        [this](const bool&) { defaults().setBoolean("diskSignals", diskSignals()); });
    place.didSet(
        [this](const Place&) { defaults().setInteger("place", static_cast<int>(place())); });
    hotkey.didSet([this](const Hotkey&) { defaults().setData("hotkey", hotkey().json()); });
    step.didSet([this](const int&) { defaults().setInteger("setupStep", step()); });
    watches.didSet([this](const std::set<Tool>& before) {
        std::vector<std::string> names;
        for (const Tool tool : watches()) names.emplace_back(corvale::rawValue(tool));
        std::sort(names.begin(), names.end());
        defaults().setStrings("watch", names);
        watchesDidSet(before);
    });
    toolFolders.didSet([this](const std::vector<std::string>&) {
        defaults().setStrings("toolFolders", toolFolders());
    });
    chosenFolders.didSet([this](const std::optional<std::vector<std::string>>&) {
        if (const auto& folders = chosenFolders())
            defaults().setStrings("projectFolders", *folders);
        else
            defaults().remove("projectFolders");
    });
    results.didSet([this](const auto&) { resultsDidSet(); });
    selected.didSet([this](const std::set<std::string>& before) { selectedDidSet(before); });
    asks.didSet([this](const bool& before) { asksDidSet(before); });
}

void AppModel::show(const QString& text, std::optional<Tab> opens, std::function<void()> action) {
    if (isOpen()) return;
    // A heads-up that another signal replaces before its time is up counts as not shown: it shows
    // again once the line is free.
    if (headsUp_ && signal() == headsUp_->text && text != headsUp_->text) signalled.erase(headsUp_->key);
    headsUp_.reset();
    signalTab.set(opens);
    signalAction = std::move(action);
    animate({0.5, 0.7}, [&] { signal.set(text); });
    announce(text);
    clearSignal(text);  // runs on by itself
}

QCoro::Task<> AppModel::clearSignal(QString text) {
    co_await tasks_.sleep(30);
    if (signal() != text) co_return;
    animate({0.5, 1.0}, [&] { signal.set(std::nullopt); });
    signalIfNeeded();  // a heads-up that this signal pushed aside
}

void AppModel::updateFound(const QString& version) {
    updateVersion.set(version);
    show(u"Brindlecap "_s + version + u" is ready to install"_s, std::nullopt,
         [model = QPointer(this)] {
             if (model && model->installUpdate) model->installUpdate();
         });
}

void AppModel::announce(const QString& text) {
    services_.announcer->announce(text);
}

QString AppModel::version() {
    return QString::fromUtf8(BRINDLECAP_VERSION);
}

Date AppModel::currentDate() const {
    return services_.clock->now();
}

bool AppModel::reducesMotion() const {
    return services_.accessibility->reducesMotion();
}

}  // namespace brindlecap
