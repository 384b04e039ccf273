#pragma once

// The 22-high ruler over the timeline's rows: "now" at the left, the labelled ticks of the axis,
// and while the pointer is over the rows, the hovered time on a black capsule. Marks are also
// the positions of the faint lines in the rows' bars.

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

#include "pages/usage_axis.h"

class QPainter;

namespace brindlecap {

// A labelled tick.
struct Mark {
    double at = 0;
    QString title;
};

// The ticks worth a label: away from both ends of the axis (0.15...0.95 of five hours,
// 0.08...0.9 of the week, bounds excluded), titled with the hour ("3 PM", "15:00") or the
// abbreviated weekday ("Tue").
std::vector<Mark> marks(Limit::Window window, const std::vector<Tick>& ticks);
std::vector<Mark> marks(Limit::Window window, double span, Date now);
std::vector<double> positions(const std::vector<Mark>& marks);

// The pointer's position over a width as a fraction 0...1; none before the width is known.
std::optional<double> hoverFraction(qreal x, qreal width);

struct RulerText {
    QString text;
    QRectF box;  // the text centred in it
    bool shown = true;
};

struct RulerGeometry {
    static constexpr qreal height = 22;

    RulerText now;
    std::vector<RulerText> marks;
    std::optional<RulerText> hover;  // its box is the capsule
};

// `hover` is the pointer's fraction while it is over the rows.
RulerGeometry layoutRuler(Limit::Window window, const std::vector<Mark>& marks, qreal width,
                          std::optional<double> hover, double span, Date now);
void paintRuler(QPainter& painter, const RulerGeometry& geometry);

// The height of `count` rows `row` high and `spacing` apart.
qreal rowsHeight(int count, qreal row, qreal spacing);

}  // namespace brindlecap
