/*
 * Lays out, describes and paints the compact strip for the other limit window. layoutStrip places
 * a head line and then, per item, a text line over a bar. Strip builds that layout from its
 * state's forecasts followed by its missing tools, and paints them in the same order, so both walk
 * the same slots. stripLine, missingLine and stripSpoken turn the same state into drawn and spoken
 * text. setState is the one entry that refreshes the tooltip, geometry, painting and accessible
 * name together.
 */
#include "pages/strip.h"

#include <QPainter>
#include <algorithm>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "look/shapes.h"
#include "pages/limit_bar.h"
#include "pages/limit_row.h"
#include "pages/ruler.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {

// Pixel heights: a 20 head with 8 below it, and per item a 20 text line, a 4 gap and an 8 bar,
// which add up to StripLayout::itemHeight of 32.
constexpr qreal headHeight = 20, headBelow = 8, lineHeight = 20, barGap = 4, barHeight = 8;

// Any window other than the week reads as the five-hour one.
QString lowerTitle(Limit::Window window) {
    return window == Limit::Window::week ? u"weekly limit"_s : u"5-hour limit"_s;
}

}  // namespace

StripLayout layoutStrip(qreal width, int items, int reserve) {
    constexpr qreal inset = StripLayout::inset;
    StripLayout out;
    // Clamped at 0, so a strip narrower than the two 12 insets gets empty rects instead of
    // negative widths.
    const qreal inner = std::max<qreal>(width - 2 * inset, 0);
    out.head = QRectF(inset, inset, inner, headHeight);
    // With the 12 inset, the head spans 12 to 32 and the first item starts at 40.
    qreal y = out.head.bottom() + headBelow;
    const qreal top = y;
    for (int i = 0; i < items; ++i) {
        out.lines.push_back(QRectF(inset, y, inner, lineHeight));
        out.bars.push_back(QRectF(inset, y + lineHeight + barGap, inner, barHeight));
        y += StripLayout::itemHeight + StripLayout::itemSpacing;
    }
    // The height counts at least `reserve` items, using the same 32 and 10 as the loop's step, so
    // the strip keeps its height when fewer limits are shown; rects exist only for real items.
    const qreal stack =
        rowsHeight(std::max(items, reserve), StripLayout::itemHeight, StripLayout::itemSpacing);
    out.height = top + stack + inset;
    return out;
}

TextLine stripLine(const Forecast& forecast, Date now) {
    // A calm forecast dims everything after its bold title to 72% white; any other stays full
    // white.
    const QColor rest = isCalm(forecast) ? withOpacity(Qt::white, 0.72) : QColor(Qt::white);
    return {{{QString::fromStdString(forecast.limit.title()), Font::bold(), Qt::white},
             {u" "_s + usedText(forecast) + u" · "_s + caption(forecast, now), Font::text(), rest}},
            {}};
}

TextLine missingLine(corvale::Tool tool) {
    return {{{QString::fromUtf8(corvale::title(tool)), Font::bold(), Qt::white},
             {u" · no session now"_s, Font::text(), withOpacity(Qt::white, 0.72)}},
            {}};
}

QString stripSpoken(Limit::Window window, const std::vector<Forecast>& forecasts,
                    const std::vector<corvale::Tool>& missing, Date now) {
    // Parts are joined by single spaces: the window's title, each forecast's sentence, then each
    // missing tool, in the order they are painted.
    QStringList parts{titleOf(window) + u"."_s};
    for (const Forecast& forecast : forecasts)
        parts << QString::fromStdString(forecast.limit.title()) + u", "_s + usedText(forecast) +
                     u" used. "_s + spoken(forecast, now);
    for (corvale::Tool tool : missing)
        parts << QString::fromUtf8(corvale::title(tool)) + u", no session now."_s;
    return parts.join(u' ');
}

QString stripTip(Limit::Window window) {
    return u"Show the "_s + lowerTitle(window) + u" in full"_s;
}

QString stripHint(Limit::Window window) {
    return u"Shows the "_s + lowerTitle(window) + u" in full."_s;
}

Strip::Strip(AppModel& model, std::function<void()> action, QWidget* parent)
    : PaintedButton(QString(), parent), model_(model) {
    // The action is moved into the slot; an empty function makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    // Fixed vertically, because the height comes from heightForWidth and depends on the item
    // count.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    repaintOnLookChange(*this);
}

void Strip::setState(State state) {
    state_ = std::move(state);
    setToolTip(stripTip(state_.window));
    // Needed because a new item count or reserve can change the height.
    updateGeometry();
    update();
    notifyAccessible(this, QAccessible::NameChanged);
}

double Strip::span() const {
    return brindlecap::span(state_.window, state_.forecasts, state_.now);
}

StripLayout Strip::currentLayout() const {
    // Items are forecasts plus missing tools, the same count paintEvent walks through the layout's
    // slots.
    return layoutStrip(width(), int(state_.forecasts.size() + state_.missing.size()),
                       state_.reserve);
}

int Strip::heightForWidth(int width) const {
    return int(
        layoutStrip(width, int(state_.forecasts.size() + state_.missing.size()), state_.reserve)
            .height);
}

QSize Strip::sizeHint() const {
    // Hinted at 400 wide, with the height that width needs.
    return QSize(400, heightForWidth(400));
}

AccessibleNode Strip::accessibleNode() const {
    return AccessibleNode::button(
        stripSpoken(state_.window, state_.forecasts, state_.missing, state_.now),
        stripHint(state_.window));
}

void Strip::hoverChanged(bool) {
    update();
}

void Strip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const StripLayout layout = currentLayout();
    const bool over = isOver();
    const bool contrast = usageContrast(model_);
    // The hover background fills the whole widget, 12 beyond the text on each side, with the same
    // 10 corner radius as focusOutline.
    if (over) painter.fillPath(roundedRect(QRectF(rect()), 10), withOpacity(Qt::white, 0.06));

    // Computed once and shared by the head's reach text, the ticks and every bar, so all bars
    // share one axis.
    const double axis = span();
    const TextLine head{{{titleOf(state_.window), Font::section(), Qt::white}},
                        {{reach(state_.window, axis) + u"  ›"_s, Font::text(),
                          over ? QColor(Qt::white) : withOpacity(Qt::white, 0.72)}}};
    // A minimum scale of 1 means the head never shrinks, only elides; 8 separates the title from
    // the reach.
    paintLine(painter, layout.head, fitLine(head, layout.head.width(), 8, 1));

    std::vector<double> lines;
    // Tick positions go to every bar, which draws them as lines.
    for (const Tick& tick : ticks(state_.window, axis, state_.now)) lines.push_back(tick.at);
    // One index walks the layout's slots across both loops: forecasts fill the first slots,
    // missing tools the rest.
    std::size_t item = 0;
    for (const Forecast& forecast : state_.forecasts) {
        const QRectF box = layout.lines[item], barBox = layout.bars[item];
        ++item;
        // Forecast lines may shrink to 80% of their size before they are cut.
        paintLine(painter, box, fitLine(stripLine(forecast, state_.now), box.width(), 0, 0.8));
        BarInput input;
        input.width = barBox.width();
        input.forecast = forecast;
        input.span = axis;
        input.now = state_.now;
        input.end = endOf(forecast);
        input.lines = lines;
        // Bars are laid out from their own origin, so the painter moves to the bar's corner and is
        // restored after each one.
        painter.save();
        painter.translate(barBox.topLeft());
        paintBar(painter, layoutBar(input, BarScale::mini()),
                 BarStyle{toolColor(forecast.limit.tool), contrast, {}});
        painter.restore();
    }
    for (corvale::Tool tool : state_.missing) {
        const QRectF box = layout.lines[item], barBox = layout.bars[item];
        ++item;
        paintLine(painter, box, fitLine(missingLine(tool), box.width(), 0, 1));
        painter.setPen(Qt::NoPen);
        // A missing tool gets an empty rounded track, brighter when usage contrast is on.
        painter.setBrush(withOpacity(Qt::white, contrast ? 0.24 : 0.12));
        painter.drawPath(roundedRect(barBox, 4));
    }
}

}  // namespace brindlecap
