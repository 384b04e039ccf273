/*
 * Works out the Usage tab's time axis and the wording of one limit's forecast. span and reach size
 * the axis and caption it. ticks walks forward from now, asking nextMatch for each following local
 * full hour or midnight in a zone, and places each as a fraction of the span until the span, the
 * tick bound or the date bound ends the walk. caption, spoken and isCalm split a forecast into the
 * same cases, tested in the same order: used up, idle, lasting until the reset, running out before
 * it.
 */
#include "pages/usage_axis.h"

#include <date/tz.h>

#include <algorithm>
#include <cmath>

#include "corvale/time_zone.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using Window = Limit::Window;

namespace {

// Seconds in a 24-hour day, used for the week's span bounds and for rounding the span to whole
// days in reach.
constexpr double day = 86400;
// Far more ticks than any axis holds: a bound against spans that are not an axis's.
constexpr int tickLimit = 1000;
// Dates beyond about 300,000 years have no calendar ticks (and stay within whole seconds).
constexpr double dateLimit = 1e13;

// The first moment after `after` at which the zone's clock shows a full hour (or midnight).
std::optional<Date> nextMatch(Window window, Date after, const date::time_zone& zone) {
    using namespace std::chrono;
    // sys_seconds counts whole seconds, so the instant is floored; the later `> after` test still
    // compares against the unfloored value.
    const date::sys_seconds moment{seconds(static_cast<std::int64_t>(std::floor(after)))};
    const date::local_seconds local = zone.to_local(moment);
    // Local boundaries strictly after the present local time; each is turned into the moments
    // that show it, and the first of those after `after` wins.
    date::local_seconds boundary =
        window == Window::fiveHours
            ? date::floor<hours>(local) + hours(1)
            : date::local_seconds(date::floor<date::days>(local) + date::days(1));
    // Four tries let the search step past boundaries whose moments are empty or not after `after`;
    // if all four fail, nullopt ends the walk in ticks.
    for (int tries = 0; tries < 4; ++tries) {
        const auto moments = corvale::momentsShowing(zone, boundary);
        // A repeated hour counts on its first pass only.
        if (!moments.empty() && moments.front() > after) return moments.front();
        // The step is taken in local time, so a day step stays on local midnight across a clock
        // change.
        boundary += window == Window::fiveHours ? duration_cast<seconds>(hours(1))
                                                : duration_cast<seconds>(date::days(1));
    }
    return std::nullopt;
}

}  // namespace

QString titleOf(Window window) {
    return window == Window::fiveHours ? u"5-hour limit"_s : u"Weekly limit"_s;
}

// Example: a latest reset 3 days ahead gives 3 × 86400 × 1.15 = 298080 s, inside the 172800 to
// 604800 s (two to seven days) bounds; resets already past leave `latest` at 0 and the span at two
// days.
double span(Window window, const std::vector<Forecast>& forecasts, Date now) {
    if (window == Window::fiveHours) return corvale::length(Window::fiveHours);
    double latest = 0;
    for (const Forecast& forecast : forecasts)
        latest = std::max(latest, forecast.limit.resetsAt - now);
    return std::min(604800.0, std::max(2 * day, latest * 1.15));
}

QString reach(Window window, double span) {
    if (window == Window::fiveHours) return u"next 5 hours"_s;
    // Example: a span of 298080 s is 3.45 days and reads "next 3 days"; a non-finite span reads
    // "next 0 days".
    const double days = std::isfinite(span) ? std::round(span / day) : 0;
    return u"next "_s + QString::number(static_cast<long long>(days)) + u" days"_s;
}

std::vector<Tick> ticks(Window window, double span, Date now, const date::time_zone& zone) {
    std::vector<Tick> out;
    // The negated comparisons also turn away NaN, so a zero, negative, NaN or infinite span, or an
    // out-of-range now, gives no ticks.
    if (!(span > 0) || !std::isfinite(span) || !(std::abs(now) < dateLimit)) return out;
    Date previous = now;
    // Each search starts from the previous tick, so ticks come out ascending and distinct.
    while (out.size() < tickLimit) {
        std::optional<Date> next;
        try {
            next = nextMatch(window, previous, zone);
        } catch (const std::exception&) {
            break;  // a date beyond the tz database's range
        }
        if (!next || !(*next < now + span) || !(*next < dateLimit)) break;
        // Example: a midnight 43200 s after now on a 172800 s span sits at 0.25.
        out.push_back({(*next - now) / span, *next});
        previous = *next;
    }
    return out;
}

const date::time_zone* userZone() {
    try {
        // locate_zone throws for a name the tz database does not know, and the system's zone is
        // used instead.
        return date::locate_zone(Wording::timeZoneName().toStdString());
    } catch (const std::exception&) {
        return corvale::localZone();
    }
}

std::vector<Tick> ticks(Window window, double span, Date now) {
    const date::time_zone* zone = userZone();
    return zone ? ticks(window, span, now, *zone) : std::vector<Tick>();
}

// Example: a run-out at 500 with a reset at 800 gives 500; no run-out, or a run-out at 900, gives
// 800.
Date endOf(const Forecast& forecast) {
    const Date resetsAt = forecast.limit.resetsAt;
    return std::min(forecast.runsOut.value_or(resetsAt), resetsAt);
}

QString usedText(const Forecast& forecast) {
    // `used` counts percent and is passed on as a fraction: 42 becomes 0.42.
    return Wording::percent(forecast.limit.used / 100);
}

bool isCalm(const Forecast& forecast) {
    const Limit& limit = forecast.limit;
    // Tested first, so a used-up limit is never calm, even at rate 0.
    if (limit.used >= 100) return false;
    return !forecast.runsOut || *forecast.runsOut >= limit.resetsAt || forecast.rate <= 0;
}

// The cases go in order, so a used-up limit reads "out now" even when idle, and an idle one reads
// "not in use" even with a run-out before the reset.
QString caption(const Forecast& forecast, Date now) {
    const Limit& limit = forecast.limit;
    const auto clock = [&](Date date) { return Wording::clock(date, now); };
    if (limit.used >= 100) return u"out now, back "_s + clock(limit.resetsAt);
    if (forecast.rate <= 0) return u"not in use now, resets "_s + clock(limit.resetsAt);
    if (!forecast.runsOut || *forecast.runsOut >= limit.resetsAt)
        return u"lasts until the reset at "_s + clock(limit.resetsAt);
    return u"out "_s + clock(*forecast.runsOut) + u", back "_s + clock(limit.resetsAt);
}

// Same cases and order as caption; the running-out case also gives the time until the run-out and
// the gap from it to the reset.
QString spoken(const Forecast& forecast, Date now) {
    const Limit& limit = forecast.limit;
    const auto moment = [&](Date date) { return Wording::moment(date, now); };
    const auto distance = [](Date from, Date to) {
        return Wording::distance(from, to, false, true);
    };
    if (limit.used >= 100)
        return u"Out now. Back "_s + moment(limit.resetsAt) + u", in "_s +
               distance(now, limit.resetsAt) + u"."_s;
    if (forecast.rate <= 0) return u"Not in use now. Resets "_s + moment(limit.resetsAt) + u"."_s;
    if (!forecast.runsOut || *forecast.runsOut >= limit.resetsAt)
        return u"Lasts until the reset, "_s + moment(limit.resetsAt) + u"."_s;
    return u"Runs out "_s + moment(*forecast.runsOut) + u", in "_s +
           distance(now, *forecast.runsOut) + u". Back "_s + moment(limit.resetsAt) + u", so "_s +
           distance(*forecast.runsOut, limit.resetsAt) + u" without."_s;
}

}  // namespace brindlecap
