/*
 * One limit's row in the Usage tab: a title line with the limit's name, its use and a caption,
 * over a row-scale time bar. Everything it shows is read from the State given to setState through
 * LimitRowFacts. Motion values animate the bar's end, the grow-in and the caption's cross-fade.
 * When the limit runs out early, dragging the handle, pressing Left or Right, or an accessibility
 * action each call move, which sets model_.trial. Ending a drag, losing focus or hiding clears
 * that trial again.
 */
#include "pages/limit_row.h"

#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <utility>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "model/defaults.h"
#include "model/wording.h"
#include "pages/motion.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {
constexpr qreal overhang = BarGeometry::overhang;
constexpr qreal titleHeight = 20, gap = 8, minimumScale = 0.8;
const QString handleTip = u"Drag to try a slower pace. Let go and it snaps back."_s;
const QString adjustHint = u"Adjust to try a later or earlier time."_s;
}  // namespace

// A missing increaseContrast default counts as off.
bool usageContrast(const AppModel& model) {
    return brindlecap::contrast() || model.defaults().boolean("increaseContrast").value_or(false);
}

// The end and the grow-in start at 0. The fade starts at 1, so no old caption shows.
LimitRow::LimitRow(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      grow_(new Motion(0, this)),
      end_(new Motion(0, this)),
      fade_(new Motion(1, this)) {
    installPaintedAccessibility();
    installFocusMark();
    setMouseTracking(true);
    // The row takes focus only once setState finds it can be tried.
    setFocusPolicy(Qt::NoFocus);
    for (Motion* motion : {grow_, end_, fade_})
        connect(motion, &Motion::changed, this, qOverload<>(&QWidget::update));
    // The handle rides on the end.
    for (Motion* motion : {grow_, end_})
        connect(motion, &Motion::changed, this, [this] { focusOutlineChanged(this); });
    repaintOnLookChange(*this);
}

LimitRow::~LimitRow() = default;

LimitRowFacts LimitRow::facts() const {
    return {state_.forecast, state_.span, state_.hover, state_.tried, state_.now};
}

void LimitRow::setState(State state, Animation animation) {
    const QString before = caption();
    // Only a row that already had a state animates. The first setState jumps.
    const bool hadState = std::exchange(hasState_, true);
    // The spoken value depends on these; the pointer's hover does not change it.
    const bool sameFacts = hadState && state.forecast == state_.forecast &&
                           state.tried == state_.tried && state.now == state_.now &&
                           state.span == state_.span;
    state_ = std::move(state);
    // Read after state_ is replaced, so the end is the new forecast's.
    const Date end = facts().end();
    if (animation && hadState)
        end_->animateTo(end, animation->response, animation->damping);
    else
        end_->jumpTo(end);
    // The caption that was showing is kept and fades out while the new one fades in, the fade
    // running from 0 to 1.
    if (animation && hadState && caption() != before) {
        fadingCaption_ = before;
        fade_->jumpTo(0);
        fade_->animateTo(1, animation->response, animation->damping);
    }

    const bool tryable = facts().runsOutEarly();
    // A row that can no longer be tried gives up focus and any drag.
    setFocusPolicy(tryable ? Qt::StrongFocus : Qt::NoFocus);
    if (!tryable && hasFocus()) clearFocus();
    if (!tryable) dragging_ = false;
    update();
    focusOutlineChanged(this);
    // Only a row that can be tried has a value; the sentence is every row's description.
    if (!sameFacts) {
        if (tryable) notifyAccessible(this, QAccessible::ValueChanged);
        notifyAccessible(this, QAccessible::DescriptionChanged);
    }
    // announces_ is set only by tryStep and cleared by every setState, so each step announces at
    // most once, and only while the row can still be tried.
    if (std::exchange(announces_, false) && tryable) model_.announce(facts().spoken());
}

void LimitRow::move(double offset) {
    const LimitRowFacts now = facts();
    if (!now.runsOutEarly()) return;
    // The trial is set under a scope with no animation, as when focus leaves. Only endDrag uses a
    // spring.
    const AnimationScope plain(std::nullopt);
    model_.trial.set(AppModel::Trial{state_.forecast, now.triedDate(offset)});
}

qreal LimitRow::grown() const {
    return grow_->value();
}

QRectF LimitRow::barRect() const {
    return QRectF(0, overhang + barTop, width(), BarScale::row().height);
}

BarGeometry LimitRow::bar() const {
    const LimitRowFacts now = facts();
    const Limit& limit = state_.forecast.limit;
    BarInput input;
    input.width = width();
    input.forecast = state_.forecast;
    input.span = state_.span;
    input.now = state_.now;
    input.end = end_->value();
    input.grown = grow_->value();
    input.lines = state_.lines;
    input.hover = state_.hover;
    input.runsOutEarly = now.runsOutEarly();
    input.tried = now.tried.has_value();
    // The width is measured on the same text paintEvent passes as style.without, so the label's
    // box fits what is drawn in it.
    input.withoutWidth = textWidth(
        Wording::distance(now.end(), limit.resetsAt, true, false) + u" without"_s, barLabelFont());
    return layoutBar(input, BarScale::row());
}

QString LimitRow::caption() const {
    // With no span there is no axis to speak of, and so no caption.
    if (state_.span <= 0) return {};
    const LimitRowFacts now = facts();
    return now.hoverText().value_or(now.caption());
}

TextLine LimitRow::titleLine() const {
    const LimitRowFacts now = facts();
    const QColor right = now.captionIsBright() ? QColor(Qt::white) : withOpacity(Qt::white, 0.72);
    TextLine line{{{QString::fromStdString(state_.forecast.limit.title()), Font::bold(), Qt::white},
                   {now.usedLine(), Font::text(), Qt::white}},
                  {{caption(), Font::text(), right}}};
    return fitLine(std::move(line), width(), gap, minimumScale);
}

QRectF LimitRow::leftTextRect() const {
    return QRectF(0, overhang, lineWidth(titleLine().left), titleHeight);
}

QRectF LimitRow::rightTextRect() const {
    const qreal right = lineWidth(titleLine().right);
    return QRectF(width() - right, overhang, right, titleHeight);
}

bool LimitRow::contrast() const {
    return usageContrast(model_);
}

FocusOutline LimitRow::focusOutline() const {
    const auto handle = bar().handle;
    if (!handle) return {};
    // The handle, moved into the row's coordinates, with the radius 8 it is painted with.
    return {handle->translated(barRect().topLeft()), 8};
}

QSize LimitRow::sizeHint() const {
    // The overhang is added above and below the bar's height: 7 on each side for the hover line
    // and the handle.
    return QSize(200, int(height + 2 * overhang));
}

void LimitRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF title(0, overhang, width(), titleHeight);
    TextLine line = titleLine();
    const qreal fade = std::clamp(fade_->value(), 0.0, 1.0);
    // The old caption is fitted on its own and drawn at 1 - fade with its left side cleared, so
    // the name and use are not drawn twice. The new caption's alpha is scaled by fade.
    if (fade < 1 && !line.right.empty()) {
        // The caption cross-fades from the one before the change.
        TextLine before = line;
        before.right.front().text = fadingCaption_;
        before = fitLine(std::move(before), width(), gap, minimumScale);
        before.left.clear();
        painter.setOpacity(1 - fade);
        paintLine(painter, title, before);
        painter.setOpacity(1);
        line.right.front().color.setAlphaF(line.right.front().color.alphaF() * fade);
    }
    paintLine(painter, title, line);

    // paintBar draws from the painter's origin, so the origin moves to the bar's corner.
    painter.translate(barRect().topLeft());
    BarStyle style;
    style.tool = toolColor(state_.forecast.limit.tool);
    style.contrast = contrast();
    style.without = Wording::distance(facts().end(), state_.forecast.limit.resetsAt, true, false) +
                    u" without"_s;
    paintBar(painter, bar(), style);
}

bool LimitRow::event(QEvent* event) {
    // The handle wins over the texts. A point over none of them hides any tip, and the event is
    // always taken.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = help->pos();
        const BarGeometry geometry = bar();
        QString tip;
        if (geometry.handleHit && geometry.handleHit->translated(barRect().topLeft()).contains(at))
            tip = handleTip;
        else if (leftTextRect().contains(at))
            tip = facts().usedTip();
        else if (rightTextRect().contains(at))
            tip = facts().captionTip(state_.paceTitle);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void LimitRow::followPointer(const QPointF& at) {
    const BarGeometry geometry = bar();
    const bool overHandle =
        geometry.handleHit && geometry.handleHit->translated(barRect().topLeft()).contains(at);
    // The split cursor shows over the handle's hit frame, and for the whole drag even off it.
    if (overHandle || dragging_)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void LimitRow::dragTo(qreal x) {
    // The pointer's position on the bar, as seconds after now.
    if (width() <= 0) return;
    // For example, x 100 on a bar 400 wide with an 18000 s span gives an offset of 4500 s after
    // now.
    move(x / width() * state_.span);
}

void LimitRow::mousePressEvent(QMouseEvent* event) {
    const BarGeometry geometry = bar();
    // Only a left press inside the handle's 34-wide frame starts a drag. Every other press is
    // ignored and passes to the parent.
    if (event->button() == Qt::LeftButton && geometry.handleHit &&
        geometry.handleHit->translated(barRect().topLeft()).contains(event->position())) {
        dragging_ = true;
        dragTo(event->position().x() - barRect().left());
        event->accept();
        return;
    }
    event->ignore();
}

void LimitRow::mouseMoveEvent(QMouseEvent* event) {
    // A drag whose release never came (the panel closed under it) ends at the next plain move.
    if (dragging_ && !(event->buttons() & Qt::LeftButton)) endDrag();
    followPointer(event->position());
    if (dragging_) {
        dragTo(event->position().x() - barRect().left());
        event->accept();
        return;
    }
    event->ignore();
}

void LimitRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only for the left button of a drag in progress.
    if (!dragging_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    endDrag();
    followPointer(event->position());
    event->accept();
}

void LimitRow::endDrag() {
    dragging_ = false;
    // The trial is cleared only when one is held for this forecast, with a spring unless motion is
    // kept still.
    if (!LimitRowFacts::triedFor(state_.forecast, model_.trial())) return;
    // The end snaps back to the forecast's own.
    const AnimationScope spring(still() ? Animation() : Animation(Spring{0.3, 1.0}));
    model_.trial.set(std::nullopt);
}

void LimitRow::keyPressEvent(QKeyEvent* event) {
    const bool left = event->key() == Qt::Key_Left, right = event->key() == Qt::Key_Right;
    // Bare arrow keys step only a row that can be tried. Anything else goes to the base handling.
    if ((left || right) && event->modifiers() == Qt::NoModifier && facts().runsOutEarly()) {
        tryStep(right);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LimitRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Leaving the row drops the trial it held.
    if (facts().tried) {
        const AnimationScope plain(std::nullopt);
        model_.trial.set(std::nullopt);
    }
    update();
}

void LimitRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden row can receive no release, so its drag ends here.
    if (dragging_) endDrag();
}

void LimitRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once a pass has marked the grow-in done, every later row starts full.
    if (model_.hasGrown) {
        grow_->jumpTo(1);
        return;
    }
    grow_->jumpTo(0);
    if (still())
        grow_->jumpTo(1);
    else
        grow_->animateTo(1, 0.6, 0.85);
    // Rows that appear in the same pass all grow; those made later in this showing do not. A row
    // gone by then (its page went at once) marks nothing.
    QMetaObject::invokeMethod(
        this, [model = &model_] { model->hasGrown = true; }, Qt::QueuedConnection);
}

AccessibleNode LimitRow::accessibleNode() const {
    const LimitRowFacts now = facts();
    // A screen reader reads no value text on this desktop, only the value's number: the sentence
    // is the description too.
    if (!now.runsOutEarly()) {
        AccessibleNode node = AccessibleNode::text(now.label());
        node.value = now.spoken();
        node.tip = now.spoken();
        return node;
    }
    // The value: the minutes from now to the end the bar shows, between the earliest and the
    // latest end a move can try.
    const auto minutes = [&](Date date) { return std::round((date - now.now) / 60); };
    AccessibleNode node = AccessibleNode::slider(
        now.label(), now.spoken(), minutes(now.end()), minutes(now.triedDate(0)),
        minutes(now.forecast.limit.resetsAt), std::max(1.0, std::round(now.span / 30 / 60)));
    node.tip = now.spoken() + u' ' + adjustHint;
    return node;
}

void LimitRow::doAccessibleAction(int index, const QString& action) {
    // Only actions on the row itself, index -1, are taken. An increase tries a later end.
    if (index != -1 || !facts().runsOutEarly()) return;
    if (action == QAccessibleActionInterface::increaseAction()) tryStep(true);
    if (action == QAccessibleActionInterface::decreaseAction()) tryStep(false);
}

void LimitRow::tryStep(bool later) {
    // Set before move, so the next setState speaks the new sentence.
    announces_ = true;
    move(facts().stepped(later));
}

}  // namespace brindlecap
