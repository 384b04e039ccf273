/*
 * Works out what a limit row shows and what a trial on it does, from the fields of LimitRowFacts
 * alone. end() picks the tried date over the forecast's own end, and hoverText, caption, spoken
 * and captionIsBright all branch on whether a trial is present. triedDate and stepped turn drag or
 * key offsets, in seconds after now, into dates that stay between a floor and the reset.
 */
#include "pages/limit_row_facts.h"

#include <algorithm>
#include <cmath>

#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

std::optional<Date> LimitRowFacts::triedFor(const Forecast& forecast,
                                            const std::optional<AppModel::Trial>& trial) {
    // A trial counts for this row only when its limit id matches this row's limit, so a trial held
    // on another limit leaves this row showing its forecast.
    if (!trial || trial->forecast.limit.id() != forecast.limit.id()) return std::nullopt;
    return trial->date;
}

Date LimitRowFacts::end() const {
    return tried ? *tried : endOf(forecast);
}

bool LimitRowFacts::runsOutEarly() const {
    const Limit& limit = forecast.limit;
    // A window that has reset already has nothing left to try.
    return limit.used < 100 && forecast.runsOut && *forecast.runsOut < limit.resetsAt &&
           limit.resetsAt > now;
}

std::optional<QString> LimitRowFacts::hoverText() const {
    if (!hover) return std::nullopt;
    const Limit& limit = forecast.limit;
    // The hover share maps onto the axis: with a span of 18000 s, a hover of 0.5 reads the moment
    // now + 9000 s.
    const Date at = now + *hover * span;
    const QString label = span > 86400 ? Wording::clock(at, now) : Wording::time(at);
    // The reset is checked first, so a moment past the reset reads as a fresh limit even when the
    // limit runs out before it.
    if (at >= limit.resetsAt) return label + u" · fresh limit"_s;
    if (at >= end() && (limit.used >= 100 || (forecast.rate > 0 && runsOutEarly())))
        return label + u" · out, back "_s + Wording::clock(limit.resetsAt, now);
    // The share left falls linearly at the hourly rate, clamped at zero: with 40 used, a rate of
    // 10 and a moment 2 hours ahead, 100 - 40 - 20 gives "40% left".
    const double left = std::max(0.0, 100 - limit.used - forecast.rate * (at - now) / 3600);
    return label + u" · "_s + Wording::percent(left / 100) + u" left"_s;
}

QString LimitRowFacts::caption() const {
    if (!tried) return brindlecap::caption(forecast, now);
    return u"lasts until "_s + Wording::clock(*tried, now);
}

QString LimitRowFacts::spoken() const {
    if (!tried) return brindlecap::spoken(forecast, now);
    return u"Lasts until "_s + Wording::moment(*tried, now) + u", "_s +
           Wording::advice(forecast, *tried, now) + u"."_s;
}

QString LimitRowFacts::label() const {
    const Limit& limit = forecast.limit;
    return QString::fromStdString(limit.title()) + u", "_s +
           (limit.window == Limit::Window::week ? u"weekly"_s : u"5-hour"_s) + u" limit, "_s +
           usedText(forecast) + u" used"_s;
}

QString LimitRowFacts::usedLine() const {
    return u" "_s + usedText(forecast) + u" used"_s;
}

QString LimitRowFacts::usedTip() const {
    const Limit& limit = forecast.limit;
    return u"As "_s + (limit.tool == corvale::Tool::claude ? u"Claude Code"_s : u"Codex"_s) +
           u" reports it. Resets "_s + Wording::moment(limit.resetsAt, now) + u"."_s;
}

QString LimitRowFacts::captionTip(const QString& paceTitle) const {
    if (!isIdle()) return {};
    return u"No "_s + QString::fromUtf8(corvale::title(forecast.limit.tool)) +
           u" use on this computer in the last "_s + paceTitle + u", so nothing to forecast."_s;
}

bool LimitRowFacts::captionIsBright() const {
    // Bright when hovered, when used up, or when use is ongoing and the row either runs out early
    // or is being tried.
    return hover || forecast.limit.used >= 100 || (forecast.rate > 0 && (runsOutEarly() || tried));
}

Date LimitRowFacts::triedDate(double offset) const {
    const double lowest = 0.03 * span;
    // With a span of 18000 s the floor is 540 s: a NaN offset or one of 100 s becomes 540 s, and
    // any offset past the reset is capped at the reset.
    const double raised = std::isnan(offset) || offset < lowest ? lowest : offset;
    return now + std::min(forecast.limit.resetsAt - now, raised);
}

double LimitRowFacts::stepped(bool later) const {
    // Steps from the current end's offset by a thirtieth of the span: with 18000 s, that is 600 s
    // either way, left to triedDate to clamp.
    return end() - now + (later ? span : -span) / 30;
}

}  // namespace brindlecap
