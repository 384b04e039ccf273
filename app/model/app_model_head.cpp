// The header line over the open panel, the glance line at the closed island and its tooltip:
// pure functions of the model's state.
#include <algorithm>

#include "model/app_model.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Forecast;
using corvale::Tool;

namespace {

// A decimal gigabyte; the glance and its tooltip show disk space only from this amount up.
constexpr std::int64_t gigabyte = 1'000'000'000;

// " Tuesday" when the date lies on a later day, else nothing.
QString day(Date date, Date now) {
    const auto name = Wording::dayIfLater(date, now);
    // Gives an empty string when dayIfLater gives nothing, so it can always be appended.
    return name ? u" "_s + *name : QString();
}

// The forecast with the highest use, the first of equals; none in an empty list.
std::optional<Forecast> mostUsed(const std::vector<Forecast>& forecasts) {
    const auto most = std::max_element(
        forecasts.begin(), forecasts.end(),
        [](const Forecast& a, const Forecast& b) { return a.limit.used < b.limit.used; });
    // Only an empty list reaches end().
    if (most == forecasts.end()) return std::nullopt;
    return *most;
}

// The tool's name as the setup words it.
QString toolName(Tool tool) {
    // Every Tool value other than Tool::claude gets the second name.
    return tool == Tool::claude ? u"Claude Code"_s : u"Codex"_s;
}

// The large figure and its small unit of an amount of memory.
void memoryFigure(AppModel::Head& head, std::int64_t bytes) {
    // headNumber splits the bytes into the shown figure and its unit; " RAM" is appended to that
    // unit.
    const auto [number, unit] = Wording::headNumber(bytes);
    head.number = number;
    head.unit = unit + u" RAM"_s;
}

}  // namespace

QString AppModel::Head::sentence() const {
    // With no figure, the sentence is the left text alone, and right is dropped even when set.
    if (!number) return left;
    // Gives "<left> <number> <unit>, <right>", skipping any part that is missing.
    QString said = left + u' ' + *number;
    if (unit) said += u' ' + *unit;
    if (right) said += u", "_s + *right;
    return said;
}

AppModel::Head AppModel::head() const {
    // Setup takes precedence over every tab.
    if (isSetup()) return setupHead();
    switch (tab()) {
        case Tab::disk:
            return diskHead();
        case Tab::running:
            return runningHead();
        case Tab::usage:
            return usageHead();
        case Tab::settings:
            break;
    }
    // The Settings tab breaks out of the switch to this plain head.
    return {.left = u"Settings"_s};
}

AppModel::Head AppModel::setupHead() const {
    // Step 0 is the placement step; every later step is about tools.
    if (step() == 0)
        return {.left = u"Where Brindlecap sits"_s,
                .right = hasNotch() ? u"a notch here"_s : u"no notch here"_s};

    Head head{.left = u"Which tools to watch"_s};
    const auto& known = presence();
    std::vector<Tool> found;
    for (const Tool tool : corvale::allTools) {
        const auto it = known.find(tool);
        if (it != known.end() && it->second == corvale::ToolPresence::found) found.push_back(tool);
    }
    // An empty presence map means nothing has been checked yet. A single tool found is named; the
    // other wordings assume exactly two tools.
    if (known.empty())
        head.right = u"looking here"_s;
    else if (found.empty())
        head.right = u"neither found"_s;
    else if (found.size() == corvale::allTools.size())
        head.right = u"both found"_s;
    else
        head.right = toolName(found.front()) + u" found"_s;
    return head;
}

AppModel::Head AppModel::diskHead() const {
    std::int64_t chosen = 0, toTrash = 0;
    for (const auto* candidate : selection()) {
        chosen += candidate->bytes();
        if (candidate->action() && candidate->action()->goesToTrash())
            toTrash += candidate->bytes();
    }
    // Ticked items make a trial head showing what a removal would free.
    if (chosen >= 1) {
        Head head{.left = u"You free"_s, .isTrial = true};
        std::tie(head.number, head.unit) = Wording::headNumber(chosen);
        if (toTrash == 0) {
            // For example, with 2 GB ticked, all deleted at once, and 10 GB free, this reads about
            // 12 GB free after this.
            head.right = Wording::gigabytes(chosen + disk().free) + u" free after this"_s;
        } else if (toTrash == chosen) {
            head.right = u"free once the Trash is emptied"_s;
        } else {
            // The parts add up to the figure (and the Delete button says the same).
            const Wording::Parts parts = Wording::shownParts(chosen - toTrash, toTrash);
            // shownParts splits the figure between freed now and in the Trash; the figure is then
            // redrawn from those parts so the parts add up to it.
            std::tie(head.number, head.unit) = Wording::headNumber(parts.total(), parts.tenths);
            head.right = Wording::gigabytes(parts.first) + u" now · "_s +
                         Wording::gigabytes(parts.second) + u" after the Trash"_s;
        }
        return head;
    }

    const Date at = now();
    QString right = Wording::gigabytes(disk().free) + u" free"_s;
    // The full-by date appears only when Growth gives a growth rate and, from it, a date.
    if (const auto full =
            corvale::Growth::full(disk().free, corvale::Growth::perDay(history(), at), at))
        right += u" · full by "_s + Wording::dayMonth(*full);

    // Looking takes precedence over an empty list, so a first scan that has not finished never
    // reads as "Nothing can go".
    if (isLooking()) return {.left = u"Looking for what can go"_s, .right = right};
    if (rows().empty()) return {.left = u"Nothing can go"_s, .right = right};
    Head head{.left = u"Can go"_s, .right = right};
    std::tie(head.number, head.unit) = Wording::headNumber(canGo());
    head.tip = u"Everything under Safe. It comes back by itself or is kept somewhere else."_s;
    return head;
}

AppModel::Head AppModel::runningHead() const {
    // Ticked items give a trial head with their total memory and how many would be stopped.
    if (!runningSelected().empty()) {
        std::int64_t memory = 0;
        for (const auto& item : runningSelection()) memory += item.memory;
        Head head{.left = u"You get back"_s,
                  .right = u"by stopping "_s + QString::number(runningSelected().size()),
                  .isTrial = true};
        memoryFigure(head, memory);
        return head;
    }
    if (!running().empty()) {
        const auto left = leftRunning();
        std::int64_t memory = 0;
        std::optional<Date> oldest;
        for (const auto& item : left) {
            memory += item.memory;
            // An item with no start date never counts as the oldest.
            if (item.started && (!oldest || *item.started < *oldest)) oldest = item.started;
        }
        Head head{.left = u"Left running"_s};
        memoryFigure(head, memory);
        // For example, 3 items left running out of 8 reads "uses RAM · 3 of 8".
        head.right = u"uses RAM · "_s + QString::number(left.size()) + u" of "_s +
                     QString::number(running().size());
        if (oldest)
            *head.right += u" · oldest "_s + Wording::distance(*oldest, now(), false, false);
        head.tip =
            u"RAM, the working memory, taken by what keeps running after whoever started it is "
            u"gone. Stopping it frees the RAM; nothing on your disk changes."_s;
        return head;
    }
    // Before any look has finished, it still counts as looking.
    const bool looking = isLookingRunning() || !lastRunningLook();
    return {.left = looking ? u"Looking at what runs"_s : u"Nothing left running"_s};
}

AppModel::Head AppModel::usageHead() const {
    const Date at = now();
    // The figure of a head that names a moment: its hour and minute, and the am/pm symbol.
    const auto atMoment = [](Head head, Date moment) {
        head.number = Wording::hourMinute(moment);
        head.unit = Wording::amPM(moment);
        return head;
    };
    // A trial forecast takes precedence over everything else while it is shown.
    if (const auto& shown = trial()) {
        const Date until = shown->date;
        return atMoment(
            {.left = Wording::limitName(shown->forecast.limit) + u" lasts until"_s + day(until, at),
             .right = Wording::advice(shown->forecast, until, at),
             .isTrial = true,
             .tip = u"Let go and it snaps back."_s},
            until);
    }

    const auto forecasts = watched();
    // pace() indexes paces(); its title names the period that the forecast is measured over.
    const QString paceSentence = u"At your pace of the last "_s + paces()[pace()].title +
                                 u", measured on this computer. Change the pace in Settings."_s;
    if (const auto first = Forecast::first(forecasts)) {
        const QString name = Wording::limitName(first->limit);
        // A limit already used up shows when it resets, not when it runs out.
        if (first->isEmpty()) {
            const Date back = first->limit.resetsAt;
            return atMoment({.left = name + u" is back"_s + day(back, at) + u" at"_s,
                             .right = u"in "_s + Wording::distance(at, back, false, false),
                             .tip = u"When the limit starts over."_s},
                            back);
        }
        // With no run-out time, the head falls back to now.
        const Date out = first->runsOut.value_or(at);
        return atMoment({.left = name + u" runs out"_s + day(out, at) + u" at"_s,
                         .right = u"in "_s + Wording::distance(at, out, false, false),
                         .tip = paceSentence},
                        out);
    }
    // Reached only when Forecast::first gave nothing. It shows the most-used limit's reset and
    // says the user will make it.
    if (const auto most = mostUsed(forecasts)) {
        const Date reset = most->limit.resetsAt;
        return atMoment(
            {.left = Wording::limitName(most->limit) + u" resets"_s + day(reset, at) + u" at"_s,
             .right = u"you'll make it"_s,
             .tip = paceSentence},
            reset);
    }

    // Without any forecast: nothing watched, an answer already received, or a fetch still waiting.
    if (watches().empty()) return {.left = u"Watching nothing"_s};
    if (hasAskedLimits()) return {.left = u"No usage found"_s};
    Head head{.left = u"Fetching your limits"_s};
    if (isFirstFetch) head.right = u"first time only"_s;
    return head;
}

std::int64_t AppModel::canGo() const {
    std::int64_t bytes = 0;
    for (const auto& row : rows()) {
        // Only safe rows count, and those already leave out items below rowFloor.
        if (row.safety == corvale::Safety::safe) bytes += total(row.items);
    }
    return bytes;
}

std::optional<Forecast> AppModel::urgent() const {
    auto first = Forecast::first(watched());
    if (!first) return std::nullopt;
    if (first->isEmpty()) return first;
    // A limit counts as urgent when it is empty or runs out within 3600 of now, in the same units
    // as now().
    if (first->runsOut && *first->runsOut <= now() + 3600) return first;
    return std::nullopt;
}

std::optional<QString> AppModel::glance() const {
    const Date at = now();
    // Order of precedence: an urgent limit, then at least a gigabyte that can go, then the first
    // limit's run-out time, then the highest use.
    if (const auto soon = urgent()) {
        if (soon->isEmpty()) return u"out"_s;
        return Wording::clock(soon->runsOut.value_or(at), at);
    }
    if (const std::int64_t bytes = canGo(); bytes >= gigabyte) return Wording::gigabytes(bytes);
    if (const auto first = Forecast::first(watched())) {
        // When the first forecast has no run-out time, nothing is shown, and the fallbacks below
        // are never reached.
        if (!first->runsOut) return std::nullopt;
        return Wording::clock(*first->runsOut, at);
    }
    // The highest use is divided by 100 before Wording::percent.
    if (const auto highest = highestUsed(watches())) return Wording::percent(*highest / 100);
    return std::nullopt;
}

QString AppModel::glanceTip() const {
    const Date at = now();
    // The disk sentence yields to an urgent limit, just as it does in glance().
    if (!urgent()) {
        if (const std::int64_t bytes = canGo(); bytes >= gigabyte)
            return Wording::gigabytes(bytes) + u" can go: "_s + leftBehind() + u"."_s;
    }
    const auto forecasts = watched();
    if (const auto first = Forecast::first(forecasts)) {
        const QString name = Wording::limitName(first->limit);
        if (first->isEmpty()) {
            const Date back = first->limit.resetsAt;
            return name + u" is out. Back "_s + Wording::moment(back, at) + u", in "_s +
                   Wording::distance(at, back, false, false) + u"."_s;
        }
        const Date out = first->runsOut.value_or(at);
        return name + u" runs out "_s + Wording::moment(out, at) + u", in "_s +
               Wording::distance(at, out, false, false) + u"."_s;
    }
    if (const auto most = mostUsed(forecasts)) {
        return Wording::limitName(most->limit) + u" is "_s +
               Wording::percent(most->limit.used / 100) + u" used and lasts until the reset."_s;
    }
    // With neither space nor limits to tell about, the tip is the app's name.
    return u"Brindlecap"_s;
}

QString AppModel::leftBehind() const {
    auto names = safeNames();
    // More than three names shrink to the two largest plus a count; for example, five become two
    // and "3 more".
    if (names.size() > 3) {
        const auto others = names.size() - 2;
        names.resize(2);
        names.push_back(QString::number(others) + u" more"_s);
    }
    return Wording::list(names);
}

}  // namespace brindlecap
