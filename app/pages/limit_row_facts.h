#pragma once

// What one limit row of the Usage tab shows and does, apart from drawing: its end, whether it
// can be tried, its texts, and where a tried end lands. Values recomputed from the forecast, the
// axis, the pointer, the trial and the present on every read.

#include <QString>
#include <optional>

#include "model/app_model.h"
#include "pages/usage_axis.h"

namespace brindlecap {

struct LimitRowFacts {
    Forecast forecast;
    double span = 0;              // the axis length, seconds
    std::optional<double> hover;  // the pointer over the rows, 0...1; none while a trial shows
    std::optional<Date> tried;    // the end the user is trying on this row
    Date now = 0;

    // The trial's date when the trial is on this row's limit.
    static std::optional<Date> triedFor(const Forecast& forecast,
                                        const std::optional<AppModel::Trial>& trial);

    // Where the solid part stops: the tried end, else the run-out or the reset, whichever first.
    Date end() const;
    // Not used up, running out before a reset that is still ahead: only such a row can be tried.
    bool runsOutEarly() const;
    bool isIdle() const { return forecast.rate <= 0 && forecast.limit.used < 100; }

    // "3:40 PM · 62% left", "... · out, back 6:00 PM", "... · fresh limit"; none without hover.
    std::optional<QString> hoverText() const;
    // The forecast's caption, or "lasts until <time>" while tried.
    QString caption() const;
    // The forecast's sentence, or the tried end with the pace it needs.
    QString spoken() const;
    // Read out as the row's name: "Claude, 5-hour limit, 42% used".
    QString label() const;
    // The title line's left part after the bold title: " 42% used".
    QString usedLine() const;
    // "As Claude Code reports it. Resets at 6:00 PM."
    QString usedTip() const;
    // The caption's tooltip: for an idle limit, why there is nothing to forecast.
    QString captionTip(const QString& paceTitle) const;
    // The caption is drawn in full white (else at 0.72).
    bool captionIsBright() const;

    // The date a move to `offset` seconds after now tries: no earlier than 3 % of the axis, no
    // later than the reset.
    Date triedDate(double offset) const;
    // The offset one arrow key (or adjust step) moves the end to: a thirtieth of the axis.
    double stepped(bool later) const;
};

}  // namespace brindlecap
