/*
 * Lays out, fits and paints one line of the Running list, and wraps it in a button and a row
 * surface. layoutRunningLine is the one source of geometry. The button paints its texts from it
 * and places its tick widget from it, and RunningLine reports its height from it.
 * RunningLine::setState hands the state to its button and asks its layout for new geometry only
 * when the line's height at the present width changes.
 */
#include "pages/running_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"

namespace brindlecap {

namespace {
// Gaps in line coordinates. kLines is the gap between the title and the meta line. The title
// column stops 2 * kSpacing + kSpacer = 28 before the memory text.
constexpr qreal kLeft = 8, kRight = 10, kVertical = 6, kSpacing = 10, kSpacer = 8, kLines = 2;
constexpr qreal kTick = TickBox::side;

QString memoryText(const RunningLineState& state) {
    return state.memory + QStringLiteral(" RAM");
}

// The name's share of a line whose port list does not fit beside it whole.
constexpr qreal kNameShare = 0.4;
}  // namespace

QString fittedRunningTitle(const QString& title, qreal width) {
    const QFontMetricsF metrics(Font::text());
    const QString portWord = QStringLiteral(" \u00b7 port ");
    const auto at = title.lastIndexOf(portWord);
    // A title that fits, or has no " · port " part, is only cut in its middle. lastIndexOf splits
    // at the last separator, so a name that itself contains the word stays whole.
    if (metrics.horizontalAdvance(title) <= width || at < 0)
        return metrics.elidedText(title, Qt::ElideMiddle, width);
    const QString name = title.left(at);
    const QString ports = title.mid(at);
    const qreal portsWidth = metrics.horizontalAdvance(ports);
    // The ports keep their full width when they take at most 60% of the line. For example, at
    // width 300 ports up to 180 wide are kept, and the name is cut to the remaining width.
    if (portsWidth <= width * (1 - kNameShare))
        return metrics.elidedText(name, Qt::ElideMiddle, width - portsWidth) + ports;
    // Whole ports only, as many as fit beside the name's share.
    const QString shownName = metrics.elidedText(name, Qt::ElideMiddle, width * kNameShare);
    const QString more = QStringLiteral(", \u2026");
    QString shown = shownName + portWord;
    // The text after the separator, split into single port numbers on ", ".
    const QStringList numbers = title.mid(at + portWord.size()).split(QStringLiteral(", "));
    for (int i = 0; i < numbers.size(); ++i) {
        const QString next = shown + (i > 0 ? QStringLiteral(", ") : QString()) + numbers[i];
        const QString tail = i + 1 < numbers.size() ? more : QString();
        // Each candidate is measured with ", …" after it unless it is the last port. If even the
        // first port overflows, only the cut name is returned, without the port word. Otherwise it
        // returns the ports that fit plus "…".
        if (metrics.horizontalAdvance(next + tail) > width) return i == 0 ? shownName : shown + more;
        shown = next;
    }
    // Every port fitted.
    return shown;
}

QString runningLineSpoken(const RunningLineState& state) {
    return state.title + QStringLiteral(", ") + state.memory + QStringLiteral(" of RAM. ") +
           state.meta + QStringLiteral(". ") + state.detail;
}

// Height is the title's line height, plus the 2 gap and the small font's height when there is
// meta, plus 6 above and below, rounded up and at least 48. Say title 17 and meta 14: 17 + 2 + 14
// + 12 = 45, so the result is 48.
RunningLineLayout layoutRunningLine(qreal width, const RunningLineState& state) {
    RunningLineLayout layout;
    const qreal titleHeight = QFontMetricsF(Font::text()).height();
    const qreal metaHeight = QFontMetricsF(Font::small()).height();
    const bool hasMeta = !state.meta.isEmpty();
    const qreal column = titleHeight + (hasMeta ? kLines + metaHeight : 0);
    layout.height = std::max(RunningLineLayout::minimumHeight, std::ceil(column + 2 * kVertical));
    // The tick and the text column are both centred on this.
    const qreal middle = layout.height / 2;

    layout.tick = QRectF(kLeft, middle - kTick / 2, kTick, kTick);
    const qreal memoryWidth = textWidth(memoryText(state), Font::text());
    // The memory text is right-aligned 10 from the right edge and spans the full height.
    layout.memory = QRectF(width - kRight - memoryWidth, 0, memoryWidth, layout.height);
    const qreal left = layout.tick.right() + kSpacing;
    // Clamped at 0, so a very narrow line gives empty title and meta rects, never negative ones.
    const qreal textWidth = std::max<qreal>(0, layout.memory.left() - 2 * kSpacing - kSpacer - left);
    // The title and the meta are centred as one block; without meta the title alone is centred.
    const qreal top = middle - column / 2;
    layout.title = QRectF(left, top, textWidth, titleHeight);
    if (hasMeta) layout.meta = QRectF(left, top + titleHeight + kLines, textWidth, metaHeight);
    return layout;
}

void paintRunningLabel(QPainter& painter, const RunningLineLayout& layout,
                       const RunningLineState& state) {
    paintTitleAndSize(painter, layout.title, fittedRunningTitle(state.title, layout.title.width()),
                      layout.memory, memoryText(state));
    // Save and restore keep the meta font and pen from leaking into later painting with this
    // painter.
    painter.save();
    if (layout.meta) {
        painter.setFont(Font::small());
        painter.setPen(withOpacity(Qt::white, 0.72));
        const QString meta = QFontMetricsF(Font::small())
                                 .elidedText(state.meta, Qt::ElideRight, layout.meta->width());
        painter.drawText(*layout.meta, Qt::AlignLeft | Qt::AlignVCenter, meta);
    }
    painter.restore();
}

RunningLineButton::RunningLineButton(QWidget* parent) : LineButton(parent) {}

// Stores the state that paintEvent and accessibleNode read, then pushes the tick mark, the spoken
// text and the group into the LineButton and repaints.
void RunningLineButton::setState(const RunningLineState& state) {
    state_ = state;
    setMark(state.isOn ? TickBox::Mark::on : TickBox::Mark::off);
    // The tick is the line button's own child.
    if (auto* tick = findChild<TickBox*>(QString(), Qt::FindDirectChildrenOnly))
        tick->setVisible(state.canTick);
    setSpoken(runningLineSpoken(state));
    setGroup(state.group);
    update();
}

// Without a tick the line is announced as plain read-only text, with its group title as the tip,
// not as a pressable button.
AccessibleNode RunningLineButton::accessibleNode() const {
    if (state_.canTick) return LineButton::accessibleNode();
    AccessibleNode node = AccessibleNode::text(spoken());  // nothing to tick: read only
    node.tip = group();
    return node;
}

void RunningLineButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRunningLabel(painter, layoutRunningLine(width(), state_), state_);
}

// The tick is a child widget, so it is moved on resize rather than painted.
void RunningLineButton::resizeEvent(QResizeEvent*) {
    placeTick(layoutRunningLine(width(), state_).tick);
}

RunningLine::RunningLine(QWidget* parent) : RunningLine(new RunningLineButton, parent) {}

RunningLine::RunningLine(RunningLineButton* button, QWidget* parent)
    : LineSurface(button, parent), button_(button) {}

// Both heights are taken before state_ is replaced. The height depends only on whether meta is
// empty, so geometry is requested only when the meta line appears or goes.
void RunningLine::setState(const RunningLineState& state) {
    const bool resized = layoutRunningLine(width(), state).height !=
                         layoutRunningLine(width(), state_).height;
    state_ = state;
    setOn(state.isOn);
    button_->setState(state);
    if (resized) updateGeometry();
}

QSize RunningLine::sizeHint() const {
    // A nominal width of 200; layouts ask heightForWidth for real widths.
    return QSize(200, heightForWidth(200));
}

int RunningLine::heightForWidth(int width) const {
    return int(layoutRunningLine(width, state_).height);
}

// The button is kept covering the whole line.
void RunningLine::resizeEvent(QResizeEvent* event) {
    RowSurface::resizeEvent(event);
    button_->setGeometry(rect());
}

}  // namespace brindlecap
