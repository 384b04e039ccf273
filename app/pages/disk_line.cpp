/*
 * Lays out and paints one line of the Disk list: a chevron that opens a row, and a tick button
 * carrying the title, the size and an optional afterwards text. layoutDiskLine works out every
 * rectangle from the width and the texts; DiskLine places the chevron and the button from it, and
 * DiskLineButton runs it again in its own coordinates for the tick and the texts. A state passes
 * from DiskLine down to the chevron and the button, the first shown at once and later ones
 * animated. A fading afterwards text keeps its place, held in fading_ until its fade reaches zero.
 */
#include "pages/disk_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/symbols.h"

namespace brindlecap {

namespace {
// Horizontal gaps in pixels; kSpacer is the least width of the flexible space between the title
// and the texts to its right.
constexpr qreal kSpacing = 10, kSpacer = 8, kRightInset = 10, kChevronSize = 11;
constexpr qreal kTick = TickBox::side;
}  // namespace

QString diskLineSpoken(const DiskLineState& state) {
    // Example: title "Caches", size "1.2 GB", afterwards "Goes to the Trash", detail "Rebuilt when
    // needed" gives "Caches, 1.2 GB, Goes to the Trash. Rebuilt when needed".
    QString sentence = state.title + QStringLiteral(", ") + state.size;
    if (state.afterwards) sentence += QStringLiteral(", ") + *state.afterwards;
    return sentence + QStringLiteral(". ") + state.detail;
}

DiskLineLayout layoutDiskLine(qreal width, const QString& size,
                              const std::optional<QString>& afterwards) {
    DiskLineLayout layout;
    const qreal h = DiskLineLayout::height;
    layout.chevron = QRectF(0, 0, DiskLineLayout::slot, h);
    // The button takes what the chevron slot leaves, floored at zero for a line narrower than the
    // slot.
    const qreal buttonWidth = std::max<qreal>(0, width - DiskLineLayout::slot);
    layout.button = QRectF(DiskLineLayout::slot, 0, buttonWidth, h);

    layout.tick = QRectF(0, (h - kTick) / 2, kTick, kTick);
    const qreal sizeWidth = textWidth(size, Font::text());
    // The texts are placed right to left: the size ends kRightInset from the button's right edge,
    // and the afterwards text ends kSpacing before the size.
    layout.size = QRectF(buttonWidth - kRightInset - sizeWidth, 0, sizeWidth, h);
    qreal right = layout.size.left();
    if (afterwards) {
        const qreal w = textWidth(*afterwards, Font::small());
        layout.afterwards = QRectF(right - kSpacing - w, 0, w, h);
        right = layout.afterwards->left();
    }
    // Between the title and what follows: the spacing, a flexible space of at least 8, the spacing.
    const qreal left = layout.tick.right() + kSpacing;
    // Example: button width 300, size text 50 wide, no afterwards text: the size starts at 240,
    // the title starts at the tick's side plus 10, and is 240 minus 28 minus that start wide,
    // floored at zero.
    layout.title = QRectF(left, 0, std::max<qreal>(0, right - 2 * kSpacing - kSpacer - left), h);
    return layout;
}

void paintDiskLabel(QPainter& painter, const DiskLineLayout& layout, const DiskLineState& state,
                    qreal afterwardsOpacity) {
    paintTitleAndSize(painter, layout.title, state.title, layout.size, state.size);
    painter.save();
    // Both optionals are checked because a layout can be built from a different text than the
    // state holds; zero opacity skips the drawing.
    if (layout.afterwards && state.afterwards && afterwardsOpacity > 0) {
        painter.setFont(Font::small());
        painter.setPen(withOpacity(Qt::white, 0.72 * afterwardsOpacity));
        painter.drawText(*layout.afterwards, Qt::AlignLeft | Qt::AlignVCenter, *state.afterwards);
    }
    painter.restore();
}

void paintChevron(QPainter& painter, const QRectF& rect, qreal degrees) {
    painter.save();
    painter.translate(rect.center());
    // 0 degrees points the chevron right and 90 points it down, the closed and open angles
    // ChevronButton::setState turns to.
    painter.rotate(degrees);
    Symbols::paint(painter, QStringLiteral("chevron.right"), QPointF(0, 0), kChevronSize,
                   Font::Weight::bold, withOpacity(Qt::white, 0.72));
    painter.restore();
}

ChevronButton::ChevronButton(QWidget* parent) : PaintedButton({}, parent) {
    // A new chevron starts closed at rest, so it never turns on its first showing.
    turning_.jumpTo(0.0);
    connect(&turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        degrees_ = value.toDouble();
        update();
    });
}

void ChevronButton::setState(const QString& rowTitle, bool isOpen, bool animated) {
    const QString label = QStringLiteral("Items in ") + rowTitle;
    // The name changes and is announced only when the title really differs, so repeated calls with
    // one title stay quiet.
    if (label != text()) {
        setText(label);
        notifyAccessible(this, QAccessible::NameChanged);
    }
    // An unchanged open state returns here, leaving a running turn alone and sending no
    // expanded-state event.
    if (isOpen == isOpen_) return;
    isOpen_ = isOpen;
    if (animated)
        turning_.animateTo(isOpen ? 90.0 : 0.0);
    else
        turning_.jumpTo(isOpen ? 90.0 : 0.0);
    QAccessible::State changed;
    changed.expanded = true;
    notifyAccessibleState(this, changed);
}

AccessibleNode ChevronButton::accessibleNode() const {
    AccessibleNode node = PaintedButton::accessibleNode();
    node.value = isOpen_ ? QStringLiteral("shown") : QStringLiteral("hidden");
    node.expandable = true;
    node.expanded = isOpen_;
    return node;
}

void ChevronButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintChevron(painter, rect(), degrees_);
}

DiskLineButton::DiskLineButton(QWidget* parent) : LineButton(parent) {
    connect(&afterwards_, &Fade::changed, this, [this](qreal value) {
        // Only a finished fade-out of a text no longer shown drops the kept text, which frees its
        // place in the layout.
        if (value == 0 && !shownAfterwards()) fading_.clear();
        update();
    });
}

std::optional<QString> DiskLineButton::shownAfterwards() const {
    // An unticked line shows no afterwards text even when its state has one.
    if (state_.mark == TickBox::Mark::off || !state_.afterwards) return std::nullopt;
    return state_.afterwards;
}

void DiskLineButton::setState(const DiskLineState& state) {
    const bool wasShown = shownAfterwards().has_value();
    const bool isFirst = !hasState_;
    hasState_ = true;
    state_ = state;
    setMark(state.mark, !isFirst);
    setSpoken(diskLineSpoken(state));
    setGroup(state.group);
    const bool isShown = shownAfterwards().has_value();
    // fading_ is written only while the text is shown, so during a fade-out it still holds the
    // last shown text.
    if (isShown) fading_ = *shownAfterwards();
    if (isShown != wasShown) {
        afterwards_.fadeTo(isShown ? 1 : 0);
        // A line made just now shows its state as it is.
        if (isFirst) afterwards_.setCurrentTime(afterwards_.duration());
    }
    update();
}

DiskLineLayout DiskLineButton::currentLayout() const {
    // A fading afterwards text keeps its place until it has gone.
    const std::optional<QString> afterwards =
        fading_.isEmpty() ? std::nullopt : std::optional<QString>(fading_);
    // The slot is added back because layoutDiskLine subtracts it for the button; the rectangles
    // that come back are in the button's coordinates.
    return layoutDiskLine(width() + DiskLineLayout::slot, state_.size, afterwards);
}

void DiskLineButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DiskLineState shown = state_;
    shown.afterwards = fading_.isEmpty() ? std::nullopt : std::optional<QString>(fading_);
    paintDiskLabel(painter, currentLayout(), shown, afterwards_.value());
}

void DiskLineButton::resizeEvent(QResizeEvent*) {
    // Only the tick is a widget; the texts are painted, so a resize just moves the tick.
    placeTick(currentLayout().tick);
}

DiskLine::DiskLine(QWidget* parent) : DiskLine(new DiskLineButton, parent) {}

DiskLine::DiskLine(DiskLineButton* button, QWidget* parent)
    : LineSurface(button, parent), button_(button), chevron_(new ChevronButton(this)) {
    // The Tab key reaches the chevron first, as it stands first in the line.
    chevron_->stackUnder(button_);
    chevron_->hide();
    connect(chevron_, &QAbstractButton::clicked, this, &DiskLine::toggled);
}

void DiskLine::setState(const DiskLineState& state) {
    // A line made just now, for a row opened or scrolled into view, shows its state as it is.
    const bool animated = std::exchange(hasState_, true);
    state_ = state;
    setOn(state.mark != TickBox::Mark::off, animated);
    setShare(state.share);
    chevron_->setVisible(state.opens.has_value());
    chevron_->setState(state.title, state.opens.value_or(false), animated);
    button_->setState(state);
}

QSize DiskLine::sizeHint() const {
    return QSize(200, int(DiskLineLayout::height));
}

void DiskLine::resizeEvent(QResizeEvent* event) {
    RowSurface::resizeEvent(event);
    // The chevron and button rectangles depend only on the width, so no afterwards text is passed
    // here.
    const DiskLineLayout layout = layoutDiskLine(width(), state_.size, std::nullopt);
    chevron_->setGeometry(layout.chevron.toAlignedRect());
    button_->setGeometry(layout.button.toAlignedRect());
}

}  // namespace brindlecap
