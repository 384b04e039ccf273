/*
 * Lays out, paints and drives a segmented picker. layoutSegments builds a fixed-height track along
 * the top of a rectangle, with an inset inner row that segment and pill split into equal parts;
 * pill takes a fractional position so the selection pill can be drawn between two segments while
 * it slides. The Segments widget rebuilds that layout from its current rect for every paint, click
 * and accessibility query, and paints with pill_, which a spring animation moves step by step.
 * Mouse releases, arrow keys, Space and accessibility actions all go through tap, which selects,
 * emits selected and schedules the announcement; setSelection alone moves the pill and notifies
 * assistive technologies.
 */
#include "look/segments.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "look/shapes.h"

namespace brindlecap {

namespace {
// The track is 28 + 2 * 2 = 32 high, the same as Segments::fixedHeight, and the pill radius is the
// track radius minus the inset, so the two corners stay concentric.
constexpr qreal kInset = 2, kTrackRadius = 9, kPillRadius = 7, kSegmentHeight = 28;
}

// A segment is the pill at a whole position, so a resting pill covers its segment exactly.
QRectF SegmentsLayout::segment(int index) const {
    return pill(index);
}

// Example: an inner row 200 wide with 4 parts and position 1.5 gives a part 50 wide whose left
// edge is 75 past the row's left.
QRectF SegmentsLayout::pill(qreal position) const {
    return equalPart(inner, count, position);
}

// Points in the 2-wide inset border lie outside the inner row and give -1.
int SegmentsLayout::indexAt(const QPointF& point) const {
    return equalPartAt(inner, count, point);
}

SegmentsLayout layoutSegments(const QRectF& rect, int count) {
    SegmentsLayout layout;
    // Only the width follows the rectangle; a taller widget leaves the space below the track
    // unpainted.
    layout.track = QRectF(rect.left(), rect.top(), rect.width(), kSegmentHeight + 2 * kInset);
    layout.inner = layout.track.adjusted(kInset, kInset, -kInset, -kInset);
    layout.count = count;
    return layout;
}

void paintSegments(QPainter& painter, const SegmentsLayout& layout, const QStringList& titles,
                   int selection, qreal pillPosition, bool contrast) {
    // save and restore keep the hints, pen, brush and font set here from leaking to the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, 0.12));
    painter.drawPath(roundedRect(layout.track, kTrackRadius));
    // A selection outside 0..count-1, such as -1, draws no pill, and no title is drawn as
    // selected.
    if (selection >= 0 && selection < layout.count) {
        painter.setBrush(Brand::lilac());
        // Drawn at the animated position, not at the selection, so the pill slides while the
        // titles already show the new choice.
        painter.drawPath(roundedRect(layout.pill(pillPosition), kPillRadius));
    }
    // Only as many titles as both the layout and the list hold are drawn.
    for (int i = 0; i < layout.count && i < titles.size(); ++i) {
        const bool on = i == selection;
        const QFont font = Font::system(14, on ? Font::Weight::semibold : Font::Weight::medium);
        const QRectF box = layout.segment(i);
        painter.setFont(font);
        painter.setPen(on ? Brand::ink() : QColor(Qt::white));
        // The 4 subtracted leaves 2 on each side of an elided title.
        painter.drawText(
            box, Qt::AlignCenter,
            QFontMetricsF(font).elidedText(titles[i], Qt::ElideRight, box.width() - 4));
    }
    painter.restore();
    // Drawn after restore and over the track and titles; drawInnerBorder saves and restores the
    // painter itself.
    if (contrast)
        drawInnerBorder(painter, layout.track, kTrackRadius, 1, withOpacity(Qt::white, 0.5));
}

Segments::Segments(const QStringList& titles, int selection, const QString& label, QWidget* parent)
    : QWidget(parent), titles_(titles), selection_(selection), label_(label), pill_(selection) {
    installPaintedAccessibility();
    installFocusMark();
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the animation a double value to start from; animateTo jumps when there is no valid
    // current value or its type differs from the target's.
    sliding_.jumpTo(qreal(selection));
    // Each spring step stores the fractional position and repaints.
    connect(&sliding_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pill_ = value.toDouble();
        update();
    });
    repaintOnLookChange(*this);
}

void Segments::setSelection(int index) {
    // Choosing the current selection again sends no notifications; tap still emits selected
    // afterwards.
    if (index == selection_) return;
    const int old = selection_;
    selection_ = index;
    sliding_.animateTo(qreal(index));
    update();
    QAccessible::State changed;
    changed.selected = true;
    // Both the segment losing the selection and the one gaining it report the change.
    notifyAccessibleState(this, changed, old);
    notifyAccessibleState(this, changed, index);
    // What the desktop's bridge tells of a selection (it drops the state change).
    notifyAccessible(this, QAccessible::SelectionRemove, old);
    notifyAccessible(this, QAccessible::SelectionAdd, index);
    // The focused child moves with the selection only while the widget has focus.
    if (hasFocus()) notifyFocusedChild(this, index);
}

void Segments::tap(int index) {
    // Indexes are checked against the titles, so a stale index from a click or an accessibility
    // action is dropped.
    if (index < 0 || index >= titles_.size()) return;
    setSelection(index);
    Q_EMIT selected(index);
    if (!announce_) return;
    // After the tap's own work, so the sentence reads the state the tap left.
    QTimer::singleShot(0, this, [this] {
        // Checked again because either function may be cleared before the queued call runs; the
        // call is tied to this widget, so it does not run once the widget is gone.
        if (announce_ && announcer_) announcer_(announce_());
    });
}

SegmentsLayout Segments::currentLayout() const {
    // Built fresh on each call, so a resize is picked up without any cached state.
    return layoutSegments(QRectF(rect()), int(titles_.size()));
}

QSize Segments::sizeHint() const {
    qreal widest = 0;
    for (const QString& title : titles_)
        widest = std::max(widest, textWidth(title, Font::system(14, Font::Weight::semibold)));
    // Each segment gets the widest semibold title plus 24. Example: widest 60 and three titles
    // give ceil(84 * 3 + 4) = 256 wide.
    return QSize(int(std::ceil((widest + 24) * titles_.size() + 2 * kInset)), fixedHeight);
}

AccessibleNode Segments::accessibleNode() const {
    AccessibleNode node;
    node.role = QAccessible::PageTabList;
    node.label = label_;
    // An out-of-range selection reads as an empty value.
    node.value = titles_.value(selection_);
    node.tip = toolTip();
    return node;
}

AccessibleNode Segments::accessibleChild(int index) const {
    AccessibleNode node = AccessibleNode::tab(titles_.value(index), index == selection_);
    node.focused = index == selection_ && hasFocus();
    // In widget coordinates, from the same layout that painting uses.
    node.rect = currentLayout().segment(index).toAlignedRect();
    return node;
}

void Segments::doAccessibleAction(int index, const QString&) {
    // Any action name taps; negative indexes are ignored and tap rejects those past the end.
    if (index >= 0) tap(index);
}

FocusOutline Segments::focusOutline() const {
    return {currentLayout().track, kTrackRadius};
}

void Segments::keyPressEvent(QKeyEvent* event) {
    const int count = int(titles_.size());
    int index = -1;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // Example: with selection 0, Left gives 0 again, which the check below turns into no
            // tap.
            index = std::max(selection_ - 1, 0);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            // With no titles this gives -1, and the key goes to the base class.
            index = std::min(selection_ + 1, count - 1);
            break;
        case Qt::Key_Space:
            index = selection_;
            break;
        default:
            break;
    }
    // Any modifier other than the keypad one leaves the key to the base class, so shortcuts with
    // Shift or Control pass through.
    if (index < 0 || index >= count || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end an arrow changes nothing: no tap, no sentence.
    if (index != selection_ || event->key() == Qt::Key_Space) tap(index);
}

void Segments::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Readers follow the selected segment as the focused one.
    if (selection_ >= 0) notifyFocusedChild(this, selection_);
}

void Segments::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSegments(painter, currentLayout(), titles_, selection_, pill_, contrast());
}

void Segments::mousePressEvent(QMouseEvent* event) {
    // click_ gets the segment under the press; its result on release decides whether a tap
    // happens.
    click_.press(*event, currentLayout().indexAt(event->position()));
}

void Segments::mouseReleaseEvent(QMouseEvent* event) {
    const int index = click_.release(*event, currentLayout().indexAt(event->position()));
    // A negative result means no tap.
    if (index >= 0) tap(index);
}

}  // namespace brindlecap
