/*
 * Lays out and paints the ruler above the usage timeline. marks keeps the axis ticks that lie far
 * enough from both ends and titles them. layoutRuler turns marks, width and pointer position into
 * boxes for "now", each label and the hover capsule. paintRuler then draws that geometry without
 * measuring any text itself.
 */
#include "pages/ruler.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/shapes.h"
#include "model/wording.h"
#include "pages/limit_bar.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {

// Text boxes are 18 high and centred at y 9, so they span 0 to 18 of the 22-high ruler.
constexpr qreal centreY = 9, textHeight = 18;

const QFont& rulerFont() {
    static const QFont font = Font::system(13);
    return font;
}

// The width is the measured text rounded up, plus the padding on both sides. For example, text
// 40.3 wide with padding 6 gives a box 53 wide, from x − 26.5 to x + 26.5.
RulerText centred(const QString& text, const QFont& font, qreal x, qreal padding = 0) {
    const qreal width = std::ceil(textWidth(text, font)) + 2 * padding;
    return {text, QRectF(x - width / 2, centreY - textHeight / 2, width, textHeight)};
}

}  // namespace

std::vector<Mark> marks(Limit::Window window, const std::vector<Tick>& ticks) {
    const bool week = window == Limit::Window::week;
    const double low = week ? 0.08 : 0.15, high = week ? 0.9 : 0.95;
    std::vector<Mark> out;
    for (const Tick& tick : ticks) {
        // Written as a negated test so that a NaN position also drops out. On the week axis, for
        // example, a tick at 0.08 is dropped and one at 0.5 is kept.
        if (!(tick.at > low && tick.at < high)) continue;
        // Week ticks get a weekday. Five-hour ticks get a bare hour where Wording::amPM holds, and
        // a full time otherwise.
        QString title = week                       ? Wording::shortWeekday(tick.date)
                        : Wording::amPM(tick.date) ? Wording::hour(tick.date)
                                                   : Wording::time(tick.date);
        out.push_back({tick.at, std::move(title)});
    }
    return out;
}

std::vector<Mark> marks(Limit::Window window, double span, Date now) {
    return marks(window, ticks(window, span, now));
}

std::vector<double> positions(const std::vector<Mark>& marks) {
    std::vector<double> out;
    for (const Mark& mark : marks) out.push_back(mark.at);
    return out;
}

std::optional<double> hoverFraction(qreal x, qreal width) {
    // A zero, negative or NaN width, or a NaN x, gives no hover. For example, x 150 over width 300
    // gives 0.5, and x −20 clamps to 0.
    if (!(width > 0) || std::isnan(x)) return std::nullopt;
    return std::clamp<double>(x / width, 0, 1);
}

RulerGeometry layoutRuler(Limit::Window window, const std::vector<Mark>& marks, qreal width,
                          std::optional<double> hover, double span, Date now) {
    RulerGeometry out;
    out.now = centred(u"now"_s, rulerFont(), 13);
    const qreal shift = window == Limit::Window::week ? 17 : 0;
    for (const Mark& mark : marks) {
        RulerText text = centred(mark.title, rulerFont(), mark.at * width + shift);
        // A label gives way to the hover capsule while the pointer is within 30 of it. At width
        // 400, hover 0.5 hides a mark at 0.55 (20 away) but not one at 0.6 (40 away).
        text.shown = !hover || std::abs(*hover * width - mark.at * width) >= 30;
        out.marks.push_back(std::move(text));
    }
    if (hover) {
        // span is the axis length in Date units, so the hovered time is now plus that fraction of
        // it.
        const Date at = now + span * *hover;
        const QString text =
            window == Limit::Window::week ? Wording::clock(at, now) : Wording::time(at);
        // The capsule's centre stays at least 34 from either edge; at width 300, a hover at 0.02
        // (x 6) is drawn at x 34.
        const qreal x = std::min(std::max<qreal>(34, *hover * width), width - 34);
        out.hover = centred(text, barLabelFont(), x, 6);
    }
    return out;
}

void paintRuler(QPainter& painter, const RulerGeometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(rulerFont());
    painter.setPen(withOpacity(Qt::white, 0.72));
    painter.drawText(g.now.box, Qt::AlignCenter, g.now.text);
    for (const RulerText& mark : g.marks)
        if (mark.shown) painter.drawText(mark.box, Qt::AlignCenter, mark.text);
    if (g.hover) {
        // A radius of half the box height makes both ends fully round.
        const QPainterPath capsule = roundedRect(g.hover->box, g.hover->box.height() / 2);
        painter.fillPath(capsule, Qt::black);
        drawInnerBorder(painter, g.hover->box, g.hover->box.height() / 2, 1,
                        withOpacity(Qt::white, 0.35));
        painter.setFont(barLabelFont());
        painter.setPen(Qt::white);
        painter.drawText(g.hover->box, Qt::AlignCenter, g.hover->text);
    }
    painter.restore();
}

qreal rowsHeight(int count, qreal row, qreal spacing) {
    // Spacing falls only between rows, so a count of 0 gives 0; 3 rows 20 high and 4 apart give 60
    // + 8 = 68.
    return count * row + std::max(count - 1, 0) * spacing;
}

}  // namespace brindlecap
