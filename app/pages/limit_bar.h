#pragma once

// The time bars of the Usage tab: the 34-high bar under a limit row and the strip's 8-high mini
// bar. The left edge is now, the right edge now + span. The remaining life is solid in the tool's
// colour up to the end, the time from the end to the reset is hatched, the reset is a thin line
// and ticks are faint lines; the row's bar adds the hovered moment as a brighter line, a label
// with the time without, and a handle at the end of a limit that runs out early.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "corvale/limits.h"

class QPainter;

namespace brindlecap {

// The tool's colour: orange for Claude, lilac for Codex.
const QColor& toolColor(corvale::Tool tool);

// 45-degree stripes rising to the right, `step` apart, starting one height left of the rectangle
// so that they cover its left edge (an open path, to be stroked). A step of zero or less, or an
// empty rectangle, gives none.
QPainterPath hatchPath(const QRectF& rect, qreal step);

// In use or used up: the bar is hatched after its end and its solid part is full height;
// otherwise (idle) the solid part is a slimmer bar.
inline bool isActive(const corvale::Forecast& forecast) {
    return forecast.rate > 0 || forecast.limit.used >= 100;
}

// `seconds` as a fraction of the axis, held to 0...1; 0 for an axis of no length.
double axisFraction(double seconds, double span);

// The sizes that tell the two bars apart.
struct BarScale {
    qreal height;
    qreal radius;  // the track, the hatched part and the active solid part
    qreal hatchStep;
    qreal hatchWidth;
    qreal idleInset;  // the idle bar stops this short of both ends
    qreal idleHeight;
    qreal idleRadius;

    static BarScale row() { return {34, 9, 11.3, 2, 5, 24, 6}; }
    static BarScale mini() { return {8, 4, 6, 1.5, 2, 4, 2}; }
};

struct BarInput {
    qreal width = 0;
    corvale::Forecast forecast;
    double span = 0;
    corvale::Date now = 0;
    corvale::Date end = 0;      // where the solid part stops
    qreal grown = 1;            // the grow-in: 0 before, 1 after (beyond 1 while it overshoots)
    std::vector<double> lines;  // tick positions, 0...1

    // The row's bar only.
    std::optional<double> hover;  // 0...1
    bool runsOutEarly = false;    // the handle shows
    bool tried = false;           // a trial of this row is held: no without-label
    qreal withoutWidth = 0;       // the without-label's text width; 0: no label
};

struct BarGeometry {
    BarScale scale;
    qreal width = 0;
    qreal resetX = 0;  // xR
    qreal endX = 0;    // xE, grown
    bool active = false;
    std::vector<qreal> lineXs;
    std::optional<QRectF> hatch;  // from the end to the reset
    QRectF solid;
    QRectF resetLine;
    std::optional<QRectF> label;      // the without-label's black box
    std::optional<QRectF> hoverLine;  // reaches 4 beyond the bar above and below
    std::optional<QRectF> handle;     // the visible 16 x 48 handle, centred on the end
    std::optional<QRectF> handleHit;  // its 34-wide frame that takes the drag

    // How far the hover line and the handle reach beyond the bar, above and below.
    static constexpr qreal overhang = 7;
};

// In the bar's own coordinates: (0, 0) is its top-left corner.
BarGeometry layoutBar(const BarInput& input, const BarScale& scale);

struct BarStyle {
    QColor tool;
    bool contrast = false;
    QString without;       // the without-label's text
};

// Draws the bar with its top-left corner at the painter's origin.
void paintBar(QPainter& painter, const BarGeometry& geometry, const BarStyle& style);

// The without-label's and the ruler's font: 13-point semibold.
const QFont& barLabelFont();

}  // namespace brindlecap
