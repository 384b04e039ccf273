// Start-up: the legacy clean-up and the periodic tasks, and the two watches that decide on their
// own to show a signal at the closed island.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "corvale/key_vault.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/defaults.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Forecast;
using corvale::RunningItem;

namespace {

constexpr double hour = 3600, day = 86400, week = 604800;
constexpr std::int64_t gigabyte = 1'000'000'000;

// Left running this long, an item is worth a signal.
constexpr double oldAfter = 4 * hour;

QString capitalized(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// "a dev server", "3 simulators", "2 things".
QString runningPhrase(const std::vector<RunningItem>& items) {
    const auto kind = items.front().kind;
    const bool oneKind = std::all_of(items.begin(), items.end(),
                                     [&](const RunningItem& item) { return item.kind == kind; });
    const QString count = QString::number(items.size());
    if (!oneKind) return count + u" things"_s;
    const bool one = items.size() == 1;
    switch (kind) {
        case RunningItem::Kind::server:
            return one ? u"a dev server"_s : count + u" dev servers"_s;
        case RunningItem::Kind::simulator:
            return one ? u"a simulator"_s : count + u" simulators"_s;
        case RunningItem::Kind::container:
            return one ? u"a container"_s : count + u" containers"_s;
    }
    return count + u" things"_s;
}

// The ids of the legacy "keys" records, [{"id": ...}, ...]; none at all unless every record has
// one.
std::vector<std::string> keyIds(const nlohmann::json& keys) {
    if (!keys.is_array()) return {};
    std::vector<std::string> ids;
    for (const auto& record : keys) {
        if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) return {};
        ids.push_back(record["id"].get<std::string>());
    }
    return ids;
}

}  // namespace

void AppModel::start() {
    if (started_) return;
    started_ = true;
    forgetKeys();
    tasks_.spawn([this] { return checkPresence(); });
    tasks_.spawn([this] { return repeat(&AppModel::refreshUsage, 300); });
    tasks_.spawn([this] { return repeat(&AppModel::watchRunning, 1800); });
    tasks_.spawn([this] { return repeat(&AppModel::watchDisk, 1800); });
    tasks_.spawn([this] { return keepTime(); });
}

QCoro::Task<> AppModel::repeat(QCoro::Task<> (AppModel::*step)(), double period) {
    while (true) {
        co_await (this->*step)();
        co_await tasks_.sleep(period);
    }
}

QCoro::Task<> AppModel::keepTime() {
    std::string zone = services_.clock->zone();
    while (true) {
        co_await tasks_.sleep(15);
        // A machine that changed its time zone words every time in the new one from now on.
        if (std::string current = services_.clock->zone(); !current.empty() && current != zone) {
            zone = std::move(current);
            Wording::useTimeZone(zone);
        }
        now.set(currentDate());
        dropEndedForecasts();
        moveOnFromPassedRunOuts();
    }
}

// Each forecast keeps the run-out its refresh gave it until that moment comes: the spending is
// read only at a refresh, so a rate measured again between refreshes would fall and push every
// run-out later. A window that has reset goes.
void AppModel::dropEndedForecasts() {
    const Date t = now();
    forecasts.modify([&](auto& kept) {
        std::erase_if(kept,
                      [&](const Forecast& forecast) { return !(forecast.limit.resetsAt > t); });
    });
}

// A run-out that has come is no forecast any more: the forecasts are made again against the
// present, and the limits and the spending are read at once rather than at the next refresh.
void AppModel::moveOnFromPassedRunOuts() {
    const Date t = now();
    const auto shown = watched();
    if (std::none_of(shown.begin(), shown.end(), [&](const Forecast& forecast) {
            return !forecast.isEmpty() && forecast.runsOut && *forecast.runsOut <= t;
        }))
        return;
    forecast();
    if (isReading().empty()) tasks_.spawn([this] { return refreshUsage(); });
}

// Legacy entries: "keys" named stored API keys, "currency" and "rate" are unused.
void AppModel::forgetKeys() {
    if (const auto keys = defaults().data("keys")) {
        for (const auto& id : keyIds(*keys)) services_.usage->forgetKey(id);
    }
    for (const char* key : {"keys", "currency", "rate"}) defaults().remove(key);
}

QCoro::Task<> AppModel::watchRunning() {
    co_await lookRunning();
    if (!diskSignals()) co_return;

    const Date at = currentDate();
    std::vector<RunningItem> old;
    for (const auto& item : leftRunning()) {
        if (item.started && at - *item.started > oldAfter) old.push_back(item);
    }
    if (old.empty()) co_return;
    if (const auto last = defaults().date("lastRunningAlert"); last && at - *last <= day) co_return;

    show(runningSignal(old), Tab::running);
    defaults().setDate("lastRunningAlert", at);
}

QString AppModel::runningSignal(const std::vector<RunningItem>& items) const {
    if (items.empty()) return {};
    std::int64_t memory = 0;
    for (const auto& item : items) memory += item.memory;
    const QString ram = Wording::gigabytes(memory) + u" RAM"_s;
    const QString phrase = runningPhrase(items);

    const auto& maker = items.front().maker;
    const bool oneMaker =
        maker && std::all_of(items.begin(), items.end(),
                             [&](const RunningItem& item) { return item.maker == maker; });
    if (oneMaker) return Wording::isolated(*maker) + u" left "_s + phrase + u" running: "_s + ram;
    return capitalized(phrase) + u" left running: "_s + ram;
}

QCoro::Task<> AppModel::watchDisk() {
    disk.set(services_.disk->space());
    try {
        history.set(services_.disk->addSnapshot({currentDate(), disk().free}));
    } catch (const std::exception&) {
        // The history stays as it was; the next watch writes again.
    }
    if (!lastScan() || currentDate() - *lastScan() > day) co_await scan();
    if (!diskSignals()) co_return;

    const Date at = currentDate();
    const auto alert =
        corvale::AlertPolicy::evaluate(history(), scanSettings(), defaults().date("lastAlert"), at);
    if (alert) {
        if (const auto* full = std::get_if<corvale::SpaceAlert::FullSoon>(&alert->value))
            show(u"Your disk is full by "_s + Wording::dayMonth(full->date), Tab::disk);
        else if (const auto* low = std::get_if<corvale::SpaceAlert::Low>(&alert->value))
            show(u"Only "_s + Wording::gigabytes(low->free) + u" free on your disk"_s, Tab::disk);
        defaults().setDate("lastAlert", at);
        co_return;
    }

    const auto line = weekSignal();
    if (!line) co_return;
    if (const auto last = defaults().date("lastCleanAlert"); last && at - *last <= week) co_return;
    show(*line, Tab::disk);
    defaults().setDate("lastCleanAlert", at);
}

std::optional<QString> AppModel::weekSignal() const {
    const auto added = corvale::Growth::addedThisWeek(history(), currentDate());
    const std::int64_t bytes = canGo();
    if (added && *added >= 5 * gigabyte && bytes >= gigabyte) return addedSignal(*added);
    if (bytes >= 20 * gigabyte) return cleanSignal();
    return std::nullopt;
}

QString AppModel::addedSignal(std::int64_t added) const {
    // What each maker added this week, by the items it used lately.
    const Date at = now();
    std::map<std::string, std::int64_t> byMaker;
    for (const auto& row : rows()) {
        for (const auto& item : row.items) {
            const auto& used = item.lastUsed();
            if (used && at - *used < week && item.maker()) byMaker[*item.maker()] += item.bytes();
        }
    }
    const auto most =
        std::max_element(byMaker.begin(), byMaker.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const QString amount = Wording::gigabytes(added);
    const QString start = most != byMaker.end() && 2 * most->second >= added
                              ? Wording::isolated(most->first) + u" added "_s + amount
                              : amount + u" added"_s;
    return start + u" this week, "_s + Wording::gigabytes(canGo()) + u" can go"_s;
}

QString AppModel::cleanSignal() const {
    auto names = safeNames();
    if (names.size() > 2) names.resize(2);
    return capitalized(Wording::list(names)) + u": "_s + Wording::gigabytes(canGo()) + u" can go"_s;
}

}  // namespace brindlecap
