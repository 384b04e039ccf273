// The usage side of the model: limits, spending, forecasts and the heads-up.
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "model/app_model.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Forecast;
using corvale::Limit;
using corvale::Tool;
namespace fs = std::filesystem;

namespace {

// A failed read keeps a tool's last limits for this long after its last good answer.
constexpr double keepsLimits = 3600;

// One reader's answer; none when the tool is not read this time or the read failed (a reader
// that throws counts as failed).
template <class Read>
auto answerOf(bool asked, Read read) -> decltype(read()) {
    if (!asked) return std::nullopt;
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// After every assignment of `pace` (its setting is written already).
void AppModel::paceDidSet() {
    forecast();
}

// After every assignment of `watches` (its setting is written already).
void AppModel::watchesDidSet(const std::set<Tool>& previous) {
    forecast();
    const auto& tools = watches();
    const bool added = std::any_of(tools.begin(), tools.end(),
                                   [&](Tool tool) { return !previous.contains(tool); });
    if (added) tasks_.spawn([this] { return refreshUsage(); });
}

void AppModel::forecast() {
    const Date t = currentDate();
    now.set(t);
    const auto table = paces();
    const double pace =
        table[static_cast<std::size_t>(std::clamp<int>(this->pace(), 0, int(table.size()) - 1))]
            .seconds;
    const auto& spent = spending();
    std::vector<Forecast> made;
    for (const Limit& limit : limits()) {
        if (!(limit.resetsAt > t)) continue;
        made.emplace_back(limit, spent ? spent->rate(limit, pace, t) : 0.0, t);
    }
    forecasts.set(std::move(made));
}

QCoro::Task<> AppModel::refreshUsage() {
    const std::set<Tool> reading = watches();
    const std::uint64_t read = ++usageReads_;
    isReading.set(reading);

    const Date asked = currentDate();
    const auto usage = services_.usage;
    auto claude = tasks_.start([usage, asked, on = reading.contains(Tool::claude)] {
        return answerOf(on, [&] { return usage->claudeLimits(asked); });
    });
    auto codex = tasks_.start([usage, on = reading.contains(Tool::codex)] {
        return answerOf(on, [&] { return usage->codexLimits(); });
    });
    auto spent = tasks_.start([usage, asked]() -> std::optional<corvale::Spending> {
        try {
            return usage->spending(asked);
        } catch (...) {
            return std::nullopt;  // keeps the estimate there is
        }
    });

    auto claudeAnswer = co_await claude;
    auto codexAnswer = co_await codex;
    if (reading.contains(Tool::claude)) mergeLimits(Tool::claude, std::move(claudeAnswer), read);
    if (reading.contains(Tool::codex)) {
        const bool apiKey = codexAnswer && codexAnswer->apiKey;
        auto limits = codexAnswer ? std::optional(std::move(codexAnswer->limits)) : std::nullopt;
        mergeLimits(Tool::codex, std::move(limits), read, apiKey);
    }
    hasAskedLimits.set(true);
    if (read == usageReads_) isReading.set({});  // a later refresh still reading keeps its own

    auto spentAnswer = co_await spent;
    if (spentAnswer && read > spendingRead_) {
        spendingRead_ = read;
        spending.set(std::move(*spentAnswer));
    }
    forecast();
    signalIfNeeded();
}

// An answer replaces the tool's limits (an empty one too) and whether its account is signed in
// with an API key; a failure keeps them while the last good answer is at most an hour old. A
// result of a read older than the answer merged last changes nothing: an older answer never
// overwrites a newer one.
void AppModel::mergeLimits(Tool tool, std::optional<std::vector<Limit>> answer,
                           std::uint64_t read, bool apiKey) {
    hasAsked.modify([&](auto& tools) { tools.insert(tool); });
    if (read < limitsRead_[tool]) return;
    const Date t = currentDate();
    if (answer) {
        limitsRead_[tool] = read;
    } else {
        const auto last = answered.find(tool);
        if (last != answered.end() && t - last->second <= keepsLimits) return;
    }
    std::vector<Limit> merged;
    for (const Limit& limit : limits())
        if (limit.tool != tool) merged.push_back(limit);
    if (answer) merged.insert(merged.end(), answer->begin(), answer->end());
    limits.set(std::move(merged));
    keyOnly.modify([&](auto& tools) {
        if (answer && apiKey)
            tools.insert(tool);
        else
            tools.erase(tool);
    });
    if (answer) answered[tool] = t;
}

std::vector<Forecast> AppModel::watched() const {
    std::vector<Forecast> kept;
    const auto& tools = watches();
    for (const Forecast& forecast : forecasts())
        if (tools.contains(forecast.limit.tool)) kept.push_back(forecast);
    return kept;
}

QCoro::Task<> AppModel::checkPresence() {
    auto probe = [usage = services_.usage] {
        std::map<Tool, corvale::ToolPresence> found;
        for (const Tool tool : corvale::allTools) {
            try {
                found[tool] = usage->presence(tool);
            } catch (...) {
                // unknown: the tool's row keeps saying it is checking
            }
        }
        return found;
    };
    auto found = co_await tasks_.offMain(std::move(probe));
    presence.set(std::move(found));
}

QString AppModel::status(Tool tool) const {
    if (const auto used = highestUsed({tool}))
        return u"Found · "_s + Wording::percent(*used / 100) + u" used"_s;
    if (keyOnly().contains(tool))
        return u"Signed in with an API key, which has no usage limits to show."_s;

    const auto& known = presence();
    const auto found = known.find(tool);
    if (found != known.end() && found->second != corvale::ToolPresence::found)
        return u"Not found"_s;
    if (found != known.end()) {
        if (hasAsked().contains(tool)) return u"Found, but not signed in"_s;
        if (!watches().contains(tool)) return u"Found on this computer"_s;
    }
    return u"Checking…"_s;
}

std::optional<double> AppModel::highestUsed(const std::set<Tool>& tools) const {
    const Date at = now();
    std::optional<double> highest;
    for (const Limit& limit : limits()) {
        if (!tools.contains(limit.tool)) continue;
        const double used = limit.usedAt(at);
        highest = std::max(highest.value_or(used), used);
    }
    return highest;
}

bool AppModel::canLocate(Tool tool) const {
    const auto& known = presence();
    const auto found = known.find(tool);
    return found != known.end() && found->second != corvale::ToolPresence::found;
}

QCoro::Task<> AppModel::locate(Tool tool) {
    const std::string name(corvale::rawValue(tool));
    PickRequest request;
    request.message = u"Choose the "_s + QString::fromStdString(name) + u" command"_s;
    request.prompt = u"Use"_s;
    request.files = true;
    request.folders = false;
    request.showsHidden = true;
    request.start = home();
    auto ask = [picker = services_.picker,
                request](std::function<void(std::vector<fs::path>)> done) {
        picker->choose(request, std::move(done));
    };
    const auto chosen = co_await tasks_.whenCalled<std::vector<fs::path>>(std::move(ask));
    if (chosen.empty()) co_return;

    const fs::path& file = chosen.front();
    std::error_code error;
    const bool isCommand = file.filename() == name && !fs::is_directory(file, error) &&
                           ::access(file.c_str(), X_OK) == 0;
    if (!isCommand) {
        watchProblem.set(u"That isn't the "_s + QString::fromStdString(name) + u" command."_s);
        co_return;
    }
    watchProblem.set(std::nullopt);
    const fs::path folder = file.parent_path();
    if (std::find(toolFolders().begin(), toolFolders().end(), folder.string()) ==
        toolFolders().end())
        toolFolders.modify([&](auto& folders) { folders.push_back(folder.string()); });
    services_.usage->addSearchFolder(folder);
    tasks_.spawn([this] { return recheckUsage(); });
}

// After a command was located: is it found now, and what are its limits.
QCoro::Task<> AppModel::recheckUsage() {
    co_await checkPresence();
    co_await refreshUsage();
}

void AppModel::signalIfNeeded() {
    const auto table = headsUps();
    const auto lead =
        table[static_cast<std::size_t>(std::clamp<int>(signalBefore(), 0, int(table.size()) - 1))]
            .minutes;
    if (!lead) return;
    const auto first = Forecast::first(watched());
    if (!first || first->isEmpty() || !first->runsOut) return;
    if (*first->runsOut - currentDate() > *lead * 60) return;

    const Limit& limit = first->limit;
    const std::string window =
        limit.id() + '-' + QString::number(std::trunc(limit.resetsAt / 3600), 'f', 0).toStdString();
    if (signalled.contains(window)) return;
    // Another signal on the line keeps it: the heads-up comes once that one's time is up.
    if (signal()) return;
    const QString text =
        Wording::limitName(limit) + u" runs out "_s + Wording::moment(*first->runsOut, now());
    show(text);
    // Marked once it is on the line, so not while the panel is open; a signal that replaces it
    // takes the mark away again.
    if (signal() != text) return;
    signalled.insert(window);
    headsUp_ = HeadsUpShown{text, window};
}

std::optional<QString> AppModel::usageEmpty() const {
    if (!watched().empty()) return std::nullopt;
    if (watches().empty())
        return u"You're not watching Claude Code or Codex. Turn one on in Settings."_s;
    if (hasAskedLimits())
        return u"Sign in to Claude Code or Codex on this computer. Then you'll see here when your limit runs out."_s;
    return u"This takes a few seconds."_s;
}

QString AppModel::paceResult() const {
    const auto shown = watched();
    if (shown.empty())
        return watches().empty() ? u"Nothing to forecast while Claude Code and Codex are off."_s
                                 : QString();
    const auto first = Forecast::first(shown);
    if (!first || !first->runsOut) return u"Then everything lasts until the reset."_s;
    const QString name = Wording::limitName(first->limit);
    if (first->isEmpty()) return name + u" is out now."_s;
    return u"Then "_s + name + u" runs out "_s + Wording::moment(*first->runsOut, now()) + u'.';
}

bool AppModel::showsUsage() const {
    if (!limits().empty()) return true;
    const auto& known = presence();
    for (const Tool tool : watches()) {
        const auto found = known.find(tool);
        if (found != known.end() && found->second == corvale::ToolPresence::found) return true;
    }
    return false;
}

}  // namespace brindlecap
