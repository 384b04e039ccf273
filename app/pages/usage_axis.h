#pragma once

// The time axis of a limit window and the words of a limit, as the Usage tab draws them. The
// axis starts at now (fraction 0) and ends at now + span (fraction 1). Pure functions of their
// arguments and the user's locale, calendar and time zone, read at each call.

#include <QString>
#include <vector>

#include "corvale/date.h"
#include "corvale/limits.h"

namespace date {
class time_zone;
}

namespace brindlecap {

using corvale::Date;
using corvale::Forecast;
using corvale::Limit;

// The axis length in seconds: five hours, or for the week 15 % beyond the latest reset of the
// forecasts drawn, between two and seven days.
double span(Limit::Window window, const std::vector<Forecast>& forecasts, Date now);
// The axis caption beside the window's title: "next 5 hours", "next 3 days".
QString reach(Limit::Window window, double span);

// A calendar tick on the axis: its position (0 <= at < 1) and its date.
struct Tick {
    double at = 0;
    Date date = 0;
    bool operator==(const Tick&) const = default;
};
// The coming full hours (five-hour window) or midnights (week) before now + span, ascending, as
// the zone's clock shows them: an hour the clock skips gives the first moment after the gap, an
// hour it repeats only its first pass.
std::vector<Tick> ticks(Limit::Window window, double span, Date now, const date::time_zone& zone);
// The same in the time zone the wording uses.
std::vector<Tick> ticks(Limit::Window window, double span, Date now);
// The time zone the wording uses (its name in the tz database), else the system's; null only
// without a tz database.
const date::time_zone* userZone();

// Where a limit's remaining life ends: its run-out, or its reset when that comes first (or it
// has no run-out).
Date endOf(const Forecast& forecast);

// The used share as a whole percent, never capped ("42%", "104%").
QString usedText(const Forecast& forecast);
// Needs no attention: not used up, and lasting until its reset or not in use.
bool isCalm(const Forecast& forecast);
// The short lower-case caption: "out 3:05 PM, back 6:00 PM".
QString caption(const Forecast& forecast, Date now);
// The sentence read out: "Runs out at 3:05 PM, in 2 hours, 5 minutes. Back ...".
QString spoken(const Forecast& forecast, Date now);

// "5-hour limit", "Weekly limit".
QString titleOf(Limit::Window window);

}  // namespace brindlecap
