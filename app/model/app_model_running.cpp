// The running side of the model: the look, the ticks, the stop and the Running tab's hint.
#include <QStringList>
#include <algorithm>

#include "model/app_model.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::RunningItem;

namespace {

// A look at most this often when the Running tab opens.
constexpr double looksAgainAfter = 20;

}  // namespace

void AppModel::refreshRunning() {
    const auto last = lastRunningLook();
    if (last && currentDate() - *last <= looksAgainAfter) return;
    tasks_.spawn([this] { return lookRunning(); });
}

QCoro::Task<> AppModel::lookRunning() {
    if (isLookingRunning() || stopping()) co_return;
    isLookingRunning.set(true);
    auto look = [running = services_.running]() -> std::optional<std::vector<RunningItem>> {
        try {
            return running->scan();
        } catch (...) {
            return std::nullopt;  // keeps the list there is
        }
    };
    auto found = co_await tasks_.offMain(std::move(look));
    if (found) {
        std::set<std::string> ids;  // what can still be ticked
        for (const auto& item : *found)
            if (!item.stopElsewhere) ids.insert(item.id);
        animate({0.5, 1.0}, [&] { running.set(std::move(*found)); });
        runningSelected.modify([&](auto& ticked) {
            std::erase_if(ticked, [&](const std::string& id) { return !ids.contains(id); });
        });
    }
    // A failed look has ended too: the head says no look runs.
    lastRunningLook.set(currentDate());
    isLookingRunning.set(false);
}

std::vector<RunningItem> AppModel::leftRunning() const {
    std::vector<RunningItem> left;
    for (const auto& item : running())
        if (item.group == RunningItem::Group::leftRunning) left.push_back(item);
    return left;
}

std::vector<RunningItem> AppModel::runningSelection() const {
    std::vector<RunningItem> chosen;
    const auto& ticked = runningSelected();
    for (const auto& item : running())
        if (ticked.contains(item.id) && !item.stopElsewhere) chosen.push_back(item);
    return chosen;
}

QString AppModel::defaultRunningHint() const {
    if (!running().empty())
        return u"Tick what can stop. Stop asks it to quit; nothing is deleted."_s;
    if (isLookingRunning() || !lastRunningLook())
        return u"Looking at dev servers, simulators and containers."_s;
    return u"No dev servers, simulators or containers left running."_s;
}

QString AppModel::meta(const RunningItem& item) const {
    QStringList parts;
    if (item.started) parts << Wording::distance(*item.started, now(), true, false);
    if (item.maker)
        parts << u"made by "_s + Wording::isolated(*item.maker);
    else if (item.origin)
        parts << Wording::isolated(*item.origin);
    return parts.join(u" · "_s);
}

void AppModel::chooseRunning(const std::vector<std::string>& ids, bool on) {
    if (stopping()) return;
    // What Stop cannot end is never ticked.
    std::vector<std::string> chosen = ids;
    std::erase_if(chosen, [&](const std::string& id) {
        return on && std::any_of(running().begin(), running().end(), [&](const RunningItem& item) {
                   return item.id == id && item.stopElsewhere;
               });
    });
    tick(runningSelected, chosen, on);
}

void AppModel::stopRunning() {
    auto items = runningSelection();
    if (items.empty() || stopping()) return;
    stopping.set(Progress{0, static_cast<int>(items.size())});
    stopItems(std::move(items));  // runs on by itself
}

QCoro::Task<> AppModel::stopItems(std::vector<RunningItem> items) {
    auto stop = [this, running = services_.running, items] {
        // Each report reaches the model before the stopper touches the item it names; only the
        // posted part touches the model, on its thread.
        const auto total = static_cast<int>(items.size());
        const auto progress = [this, total](int index, const RunningItem& item) {
            tasks_.postAndWait([this, index, total, title = QString::fromStdString(item.title)] {
                stopping.set(Progress{index, total});
                runningHint.set(title);
            });
        };
        try {
            return running->stop(items, progress);
        } catch (...) {  // nothing is known to have stopped: each item is reported as still running
            std::vector<corvale::RunningStopper::Outcome> kept;
            for (const auto& item : items)
                kept.push_back({item, corvale::RunningStopper::processKeptRunning});
            return kept;
        }
    };
    const auto outcomes = co_await tasks_.offMain(std::move(stop));

    std::set<std::string> stopped;
    for (const auto& outcome : outcomes)
        if (!outcome.problem) stopped.insert(outcome.item.id);
    std::int64_t freed = 0;
    for (const auto& item : items)
        if (stopped.contains(item.id)) freed += item.memory;

    animate({0.4, 1.0}, [&] {
        stopping.set(std::nullopt);
        runningSelected.modify([&](auto& ticked) {
            for (const auto& item : items) ticked.erase(item.id);
        });
        running.modify([&](auto& list) {
            std::erase_if(list, [&](const RunningItem& item) { return stopped.contains(item.id); });
        });
    });

    QStringList sentences;
    if (!stopped.empty())
        sentences << QString::number(stopped.size()) + u" stopped, "_s + Wording::sizeText(freed) +
                         u" RAM free again."_s;
    const auto failed = std::find_if(outcomes.begin(), outcomes.end(), [](const auto& outcome) {
        return outcome.problem.has_value();
    });
    if (failed != outcomes.end())
        sentences << Wording::isolated(failed->item.title) + u": "_s +
                         QString::fromStdString(*failed->problem);
    runningHint.set(sentences.join(u' '));
    // What runs now is not known until a look: one starts at once, as opening the tab starts one.
    lastRunningLook.set(std::nullopt);
    refreshRunning();
}

}  // namespace brindlecap
