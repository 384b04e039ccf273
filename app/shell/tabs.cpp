/*
 * Builds the tab bar: `tabItems` decides which pills exist, `layoutTabs` and `layoutPills` turn a
 * width into rectangles, and the two paint functions draw pills and gear from those rectangles.
 * `Tabs::setState` is the single entry point: it derives the items, the selected index and the
 * spoken step label, then hands them to `TabGroup::setItems` and to the gear. `TabGroup` keeps the
 * selection, slides its pill through a spring animation and reports user picks through `onPick`
 * without changing its own selection; the new selection only arrives through the next `setState`.
 * `GearButton` animates its turn and its appearing separately, and `Tabs::place` repositions both
 * children on resize or when setup starts or ends.
 */
#include "shell/tabs.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "look/shapes.h"
#include "look/symbols.h"
#include "model/hotkey.h"

namespace brindlecap {

namespace {

constexpr qreal kPadding = 20, kSpacing = 8, kGear = 40, kInset = 3, kPill = 34;
// kGearTurn is in degrees, since `QPainter::rotate` takes degrees; a fully on gear turns 60.
constexpr qreal kGroupRadius = 12, kPillRadius = 9, kGearRadius = 12, kGearTurn = 60;

// Items with an empty key (the setup steps) get no tip at all, so they show no tooltip and speak
// none; a tab gives e.g. "Disk ⌃1".
QString tipOf(const TabItem& item) {
    return item.key.isEmpty() ? QString() : item.title + QLatin1Char(' ') + item.key;
}

}  // namespace

// Setup steps are numbered from 1 with two spaces before the name and carry no tab, so
// `TabGroup::pick` never reports them.
std::vector<TabItem> tabItems(bool isSetup, bool showsUsage) {
    if (isSetup) {
        std::vector<TabItem> steps;
        const auto names = AppModel::steps();
        for (std::size_t i = 0; i < names.size(); ++i)
            steps.push_back({std::nullopt, QString::number(i + 1) + QStringLiteral("  ") + names[i],
                             QString()});
        return steps;
    }
    std::vector<TabItem> tabs{
        {AppModel::Tab::disk, QStringLiteral("Disk"), QStringLiteral("⌃1")},
        {AppModel::Tab::running, QStringLiteral("Running"), QStringLiteral("⌃2")}};
    if (showsUsage)
        tabs.push_back({AppModel::Tab::usage, QStringLiteral("Usage"), QStringLiteral("⌃3")});
    return tabs;
}

// Example with width 440 and the gear: right is 420, the gear is (380, 0, 40, 40), and the group
// is (20, 0, 352, 40). Without the gear the group is (20, 0, 400, 40). A row too narrow gives the
// group zero width, never a negative one.
TabsLayout layoutTabs(qreal width, bool hasGear) {
    TabsLayout layout;
    const qreal right = width - kPadding;
    if (hasGear) layout.gear = QRectF(right - kGear, 0, kGear, kGear);
    const qreal groupRight = hasGear ? layout.gear.left() - kSpacing : right;
    layout.group =
        QRectF(kPadding, 0, std::max<qreal>(0, groupRight - kPadding), TabsLayout::height);
    return layout;
}

QRectF PillsLayout::pill(qreal position) const {
    return equalPart(pills, count, position);
}

int PillsLayout::indexAt(const QPointF& point) const {
    return equalPartAt(pills, count, point);
}

// Example: a group of (20, 0, 352, 40) gives pills spanning (23, 3, 346, 34), leaving 3 below them
// inside the 40 high group.
PillsLayout layoutPills(const QRectF& group, int count) {
    return {group,
            QRectF(group.left() + kInset, group.top() + kInset, group.width() - 2 * kInset, kPill),
            count};
}

void paintTabGroup(QPainter& painter, const PillsLayout& layout, const std::vector<TabItem>& items,
                   qreal pillPosition, bool hasPill) {
    // Saved and restored so the caller's painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, 0.12));
    painter.drawPath(roundedRect(layout.group, kGroupRadius));
    if (hasPill) {
        painter.setBrush(Qt::white);
        painter.drawPath(roundedRect(layout.pill(pillPosition), kPillRadius));
    }
    painter.setFont(Font::section());
    const QColor off = withOpacity(Qt::white, 0.74);
    // Bounded by both the layout count and the items, so a layout built for more pills never reads
    // past `items`.
    for (int i = 0; i < layout.count && i < int(items.size()); ++i) {
        // How much of the pill lies behind this title.
        const qreal on = hasPill ? std::clamp<qreal>(1 - std::abs(pillPosition - i), 0, 1) : 0;
        const QRectF box = layout.pill(i);
        painter.setPen(mixColor(off, Qt::black, on));
        painter.drawText(
            box, Qt::AlignCenter,
            QFontMetricsF(Font::section())
                .elidedText(items[std::size_t(i)].title, Qt::ElideRight, box.width() - 8));
    }
    painter.restore();
}

void paintGear(QPainter& painter, const QRectF& rect, qreal on, qreal turn) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColor(withOpacity(Qt::white, 0.12), Qt::white, on));
    painter.drawPath(roundedRect(rect, kGearRadius));
    const QPointF centre = rect.center();
    // Translating before rotating makes the symbol turn about the centre of the box rather than
    // the widget's corner.
    painter.translate(centre);
    painter.rotate(kGearTurn * turn);
    Symbols::paint(painter, QStringLiteral("gearshape"), QPointF(0, 0), 17, Font::Weight::regular,
                   mixColor(withOpacity(Qt::white, 0.74), Qt::black, on));
    painter.restore();
}

TabGroup::TabGroup(QWidget* parent) : QWidget(parent) {
    installPaintedAccessibility();
    installFocusMark();
    // Starts the pill at the first slot without animating.
    sliding_.jumpTo(0.0);
    // The focus outline is drawn from `pill_`, so it is told to follow each animated step.
    connect(&sliding_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pill_ = value.toDouble();
        focusOutlineChanged(this);
        update();
    });
}

void TabGroup::setItems(const std::vector<TabItem>& items, std::optional<int> selected,
                        bool isSetup, const QString& stepLabel, Animation animation) {
    // Measured before the fields are overwritten, so the name and reorder notices go out only on a
    // real change.
    const bool changed = items != items_ || isSetup != isSetup_ || stepLabel != stepLabel_;
    const std::optional<int> before = selected_;
    items_ = items;
    isSetup_ = isSetup;
    stepLabel_ = stepLabel;
    selected_ = selected;
    if (selected && selected != before) {
        // The pill slides from the pill that was on; it appears in place when none was.
        sliding_.moveWith(qreal(*selected), before ? animation : std::nullopt);
    }
    if (changed) {
        notifyAccessible(this, QAccessible::NameChanged);
        notifyAccessible(this, QAccessible::ObjectReorder);
    }
    // Skipped during setup, where the group exposes no children to select.
    if (!isSetup && selected != before) {
        QAccessible::State state;
        state.selected = true;
        // The earlier index may lie past the new items, for example once Usage is dropped, and
        // then gets no removal notice.
        if (before && *before < int(items_.size())) {
            notifyAccessibleState(this, state, *before);
            notifyAccessible(this, QAccessible::SelectionRemove, *before);
        }
        if (selected) {
            notifyAccessibleState(this, state, *selected);
            // What the desktop's bridge tells of a selection (it drops the state change).
            notifyAccessible(this, QAccessible::SelectionAdd, *selected);
            if (hasFocus()) notifyFocusedChild(this, *selected);
        }
        focusOutlineChanged(this);
    }
    // The steps of the setup are no controls; without a pill on (Settings shows), the gear is
    // where the keyboard stops.
    setFocusPolicy(isSetup || !selected ? Qt::NoFocus : Qt::TabFocus);
    setCursor(isSetup ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

PillsLayout TabGroup::currentLayout() const {
    return layoutPills(QRectF(rect()), int(items_.size()));
}

AccessibleNode TabGroup::accessibleNode() const {
    if (isSetup_) return AccessibleNode::text(stepLabel_);
    AccessibleNode node;
    node.role = QAccessible::PageTabList;
    node.label = QStringLiteral("Tabs");
    return node;
}

int TabGroup::accessibleChildCount() const {
    return isSetup_ ? 0 : int(items_.size());
}

AccessibleNode TabGroup::accessibleChild(int index) const {
    if (index < 0 || index >= int(items_.size())) return {};
    const TabItem& item = items_[std::size_t(index)];
    AccessibleNode node = AccessibleNode::tab(item.title, selected_ == index);
    // A child reads as focused only while the widget itself has focus.
    node.focused = selected_ == index && hasFocus();
    node.tip = Hotkey::spoken(tipOf(item));
    // Placed at its whole-number slot, not at the sliding pill's current position.
    node.rect = currentLayout().pill(index).toAlignedRect();
    return node;
}

void TabGroup::doAccessibleAction(int index, const QString&) {
    pick(index);
}

FocusOutline TabGroup::focusOutline() const {
    return {currentLayout().pill(pill_), kPillRadius};
}

void TabGroup::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (selected_) notifyFocusedChild(this, *selected_);
}

void TabGroup::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // Any modifier except the keypad one passes the key on, so combinations like Ctrl+Left reach
    // the parent instead.
    if (step == 0 || isSetup_ || !selected_ || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end an arrow changes nothing.
    const int index = std::clamp(*selected_ + step, 0, int(items_.size()) - 1);
    if (index != *selected_) pick(index);
}

// Only asks for a tab; `selected_` changes later, when the owner calls `setItems` again.
void TabGroup::pick(int index) {
    if (isSetup_ || index < 0 || index >= int(items_.size())) return;
    const auto tab = items_[std::size_t(index)].tab;
    if (tab && onPick) onPick(*tab);
}

bool TabGroup::event(QEvent* event) {
    if (answerTip(*this, event, [this](QPoint at) {
            const PillsLayout layout = currentLayout();
            const int index = layout.indexAt(at);
            // Setup and points between pills give an empty tip.
            if (isSetup_ || index < 0) return RegionTip{};
            return RegionTip{tipOf(items_[std::size_t(index)]), layout.pill(index).toAlignedRect()};
        }))
        return true;
    return QWidget::event(event);
}

void TabGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTabGroup(painter, currentLayout(), items_, pill_, selected_.has_value());
}

void TabGroup::mousePressEvent(QMouseEvent* event) {
    click_.press(*event, currentLayout().indexAt(event->position()));
}

void TabGroup::mouseReleaseEvent(QMouseEvent* event) {
    // A pill is picked only when `click_.release` returns a non-negative index.
    const int index = click_.release(*event, currentLayout().indexAt(event->position()));
    if (index >= 0) pick(index);
}

GearButton::GearButton(QWidget* parent) : PaintedButton(QStringLiteral("Settings"), parent) {
    setToolTip(QStringLiteral("Settings ⌃,"));
    setCursor(Qt::PointingHandCursor);
    turning_.jumpTo(0.0);
    appearing_.jumpTo(1.0);
    connect(&turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        onValue_ = value.toDouble();
        update();
    });
    connect(&appearing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        presence_ = value.toDouble();
        // Fading out keeps the button visible until presence falls to 0.001; while present it is
        // never hidden.
        setVisible(presence_ > 0.001 || present_);
        update();
    });
    repaintOnLookChange(*this);
}

void GearButton::setOn(bool on, Animation animation) {
    // Returning early keeps a repeated call from restarting the turn.
    if (on == on_) return;
    on_ = on;
    turning_.moveWith(on ? 1.0 : 0.0, animation);
    QAccessible::State state;
    state.selected = true;
    notifyAccessibleState(this, state);
}

void GearButton::setPresent(bool present, Animation animation) {
    if (present == present_) return;
    present_ = present;
    // Shown at once so the growth is visible; disabled at once when leaving so a fading gear takes
    // no clicks.
    if (present) setVisible(true);
    setEnabled(present);
    appearing_.moveWith(present ? 1.0 : 0.0, animation);
}

AccessibleNode GearButton::accessibleNode() const {
    AccessibleNode node = PaintedButton::accessibleNode();
    node.tip = Hotkey::spoken(toolTip());
    node.selectable = true;
    node.selected = on_;
    return node;
}

void GearButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Example: presence 0.5 paints at half opacity and three quarters of its size.
    painter.setOpacity(std::clamp<qreal>(presence_, 0, 1));
    const QRectF box(rect());
    scaleAbout(painter, box, 0.5 + 0.5 * presence_);
    // Turned while Settings shows, unless the desktop asks for less motion.
    paintGear(painter, box, std::clamp<qreal>(onValue_, 0, 1), still() ? 0 : onValue_);
}

Tabs::Tabs(QWidget* parent)
    : QWidget(parent), group_(new TabGroup(this)), gear_(new GearButton(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group_->onPick = [this](AppModel::Tab tab) {
        if (onTab) onTab(tab);
    };
    connect(gear_, &QAbstractButton::clicked, this, [this] {
        if (onGear) onGear();
    });
    state_.isSetup = true;  // so that the first state applies
    // The empty `State` is not setup, so it differs from the `isSetup` set just above and
    // `setState` runs `place`.
    setState({}, std::nullopt);
}

void Tabs::setState(const State& state, Animation animation) {
    const State before = std::exchange(state_, state);
    const auto items = tabItems(state.isSetup, state.showsUsage);
    std::optional<int> selected;
    QString stepLabel;
    if (state.isSetup) {
        const auto steps = AppModel::steps();
        // Example: step 5 with two steps becomes index 1.
        const int step = std::clamp(state.step, 0, int(steps.size()) - 1);
        selected = step;
        stepLabel = QStringLiteral("Step %1 of %2: %3")
                        .arg(step + 1)
                        .arg(steps.size())
                        .arg(steps[std::size_t(step)]);
    } else {
        // No pill matches Settings, so `selected` stays empty, the pill disappears and the gear is
        // on instead.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].tab == state.tab) selected = int(i);
    }
    group_->setItems(items, selected, state.isSetup, stepLabel, animation);
    gear_->setPresent(!state.isSetup, animation);
    gear_->setOn(!state.isSetup && state.tab == AppModel::Tab::settings, animation);
    // Only setup changes add or remove the gear and so change the geometry; width changes arrive
    // through `resizeEvent`.
    if (before.isSetup != state.isSetup) place();
}

void Tabs::resizeEvent(QResizeEvent*) {
    place();
}

void Tabs::place() {
    const TabsLayout layout = layoutTabs(width(), !state_.isSetup);
    group_->setGeometry(layout.group.toAlignedRect());
    // During setup the gear keeps its last geometry, so it shrinks in place while it fades out.
    if (!layout.gear.isEmpty()) gear_->setGeometry(layout.gear.toAlignedRect());
}

}  // namespace brindlecap
