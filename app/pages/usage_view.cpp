/*
 * Builds the Usage page and redraws it through the Watch made in the constructor, which is given
 * gather to read and apply to redraw. apply reads a fresh Input, shows the empty sentence and
 * Settings link, then keeps a stack widget holding the Timeline for the large window and, when
 * another window has anything, a Strip for it. A new large window replaces the whole stack, faded
 * when swap asked for it; other changes only push new states into the widgets already there. place
 * and heightForWidth lay out the same pieces top to bottom and have to stay in step.
 */
#include "pages/usage_view.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/link_button.h"
#include "look/look.h"
#include "pages/limit_bar.h"
#include "pages/limit_row.h"
#include "pages/strip.h"
#include "pages/timeline.h"
#include "pages/usage_plan.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using Window = corvale::Limit::Window;

namespace {

constexpr int linkGap = 12;

// Fades the widget in (or out, deleting it after) over 0.15 s, easing in and out.
void fade(QWidget* widget, bool in) {
    // The effect and the animation are children of the widget, so they go with it.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(in ? 0 : 1);
    widget->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(widget);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    // deleteLater defers the fading-out widget's deletion to the event loop, out of this signal's
    // handler; a faded-in widget drops its effect and paints plainly.
    QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, in] {
        if (in)
            widget->setGraphicsEffect(nullptr);
        else
            widget->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

UsageView::UsageView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), empty_(new QLabel(this)) {
    empty_->setWordWrap(true);
    empty_->setFont(Font::text());
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, withOpacity(Qt::white, 0.72));
    empty_->setPalette(palette);
    // The sentence and the link start hidden; apply decides whether they show.
    empty_->hide();
    link_ = new LinkButton(
        u"Open Settings"_s, std::nullopt, Font::section(),
        [this] { model_.go(AppModel::Tab::settings); }, this);
    link_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Made last, so every member apply touches already exists before any of its callbacks can run.
    watch_ = std::make_unique<Watch>(
        model_.tasks(), [this] { (void)gather(); },
        [this](Animation animation) { apply(animation); });
}

UsageView::~UsageView() {
    // A tab change deletes the page without hiding it first.
    model_.hasGrown = false;
}

UsageView::Input UsageView::gather() const {
    Input in;
    in.watched = model_.watched();
    in.empty = model_.usageEmpty();
    in.watchesNothing = model_.watches().empty();
    in.chosen = model_.usageWindow();
    in.isOpen = model_.isOpen();
    in.trial = model_.trial();
    in.now = model_.now();
    const auto paces = AppModel::paces();
    // Keeps the stored pace inside the list: pace 5 with three paces picks index 2.
    const int pace = std::clamp(model_.pace(), 0, int(paces.size()) - 1);
    in.paceTitle = paces.empty() ? QString() : paces[std::size_t(pace)].title;
    return in;
}

void UsageView::apply(Animation animation) {
    input_ = gather();
    const auto& watched = input_.watched;

    empty_->setVisible(input_.empty.has_value());
    empty_->setText(input_.empty.value_or(QString()));
    // The Settings link shows only with the empty sentence, and only when nothing is watched.
    link_->setVisible(input_.empty && input_.watchesNothing);

    const auto windows = UsagePlan::windows(watched);
    big_ = UsagePlan::big(watched, input_.chosen);
    // The keyboard in the windows that go (on the strip, after a swap) goes to the new strip.
    const bool hadFocus = stack_ && stack_->isAncestorOf(QApplication::focusWidget());
    // With no window to show, the whole stack goes and the pointers into it are cleared with it.
    if (!big_) {
        delete stack_;
        stack_ = nullptr;
        timeline_ = nullptr;
        strip_ = nullptr;
    } else if (!stack_ || timeline_->state().window != *big_) {
        replaceStack(*big_);
    }
    // fadeNext_ covers only the one replacement a swap causes; clearing it keeps later rebuilds
    // unfaded.
    fadeNext_ = false;

    if (big_) {
        syncStrip(windows);
        // Timeline and strip get the same reserve, the most rows of any window, so the page keeps
        // its height when the windows swap.
        const int reserve = UsagePlan::reserve(watched);
        timeline_->setState(
            {*big_, UsagePlan::rows(watched, *big_), UsagePlan::missing(watched, *big_), reserve,
             input_.now, input_.trial, input_.paceTitle},
            animation);
        if (strip_) {
            const Window other = strip_->state().window;
            strip_->setState({other, UsagePlan::rows(watched, other),
                              UsagePlan::missing(watched, other), reserve, input_.now});
            // Top to bottom: the rows that take the keys, then the strip under them.
            const std::vector<LimitRow*> rows = timeline_->rows();
            if (!rows.empty()) setTabOrder(rows.back(), strip_);
        }
        // Focus that was inside the old stack and is now gone moves to the strip.
        if (hadFocus && !stack_->isAncestorOf(QApplication::focusWidget()) && strip_)
            strip_->setFocus(Qt::OtherFocusReason);
    }

    // std::exchange returns the old value, so each flag compares last time with now and stores
    // now; a suggestion is tried only on a change while visible.
    const bool openChanged = std::exchange(wasOpen_, input_.isOpen) != input_.isOpen;
    const bool windowsChanged = std::exchange(windows_, windows) != windows;
    if (isVisible() && (openChanged || windowsChanged)) suggest();

    place();
    updateGeometry();
}

void UsageView::replaceStack(Window big) {
    QWidget* old = stack_;
    stack_ = new QWidget(this);
    timeline_ = new Timeline(model_, stack_);
    // The new timeline starts empty; apply fills it right after. strip_ is cleared because the old
    // strip goes with the old stack, so syncStrip builds a new one.
    timeline_->setState({big, {}, {}, 0, input_.now, std::nullopt, {}});
    strip_ = nullptr;
    if (old) {
        if (fadeNext_)
            fade(old, false);
        else
            delete old;
    }
    if (fadeNext_) fade(stack_, true);
    stack_->show();
}

void UsageView::syncStrip(const std::vector<Window>& windows) {
    // The strip shows the first window other than the large one, when there is one.
    const auto other = std::find_if(windows.begin(), windows.end(),
                                    [&](Window window) { return window != *big_; });
    // An existing strip is kept only while it still shows the first other window.
    if (strip_ && (other == windows.end() || strip_->state().window != *other)) {
        delete strip_;
        strip_ = nullptr;
    }
    if (strip_ || other == windows.end()) return;
    const Window window = *other;
    strip_ = new Strip(
        model_, [this, window] { swap(window); }, stack_);
    strip_->setState({window, {}, {}, 0, input_.now});
    strip_->show();
}

void UsageView::swap(Window window) {
    model_.trial.set(std::nullopt);
    // Set before the window changes, so the stack replacement that follows is faded unless still()
    // asks for no motion.
    fadeNext_ = !still();
    model_.usageWindow.set(window);
    model_.announce(titleOf(window) + u" in full"_s);
}

void UsageView::suggest() {
    // A window the model already has chosen is left alone.
    if (model_.usageWindow()) return;
    if (const auto window = UsagePlan::suggested(input_.watched)) model_.usageWindow.set(window);
}

int UsageView::stackHeight() const {
    if (!timeline_) return 0;
    const qreal timeline = timeline_->layoutHeight();
    // Without a strip the bars' overhang below the timeline is added; with one, the gap and the
    // strip's height follow.
    if (!strip_) return int(std::ceil(timeline + BarGeometry::overhang));
    // The strip is the inner width (width less 40) plus its inset on both sides, as place sets it.
    const int stripWidth = std::max(0, width() - 2 * margin + 2 * int(StripLayout::inset));
    return int(std::ceil(timeline)) + stripGap + strip_->heightForWidth(stripWidth);
}

int UsageView::heightForWidth(int width) const {
    // Adds the same pieces as place; a difference would give the page a height other than the one
    // it fills.
    const int inner = std::max(0, width - 2 * margin);
    int height = 0;
    if (!empty_->isHidden()) {
        height = empty_->heightForWidth(inner);
        if (!link_->isHidden())
            height += linkGap - int(LinkLayout::hitOutset) + link_->sizeHint().height();
    }
    if (timeline_) height += stackHeight();
    return height;
}

QSize UsageView::sizeHint() const {
    // The height is asked for at no less than the 440-pixel preferred width.
    return QSize(440, heightForWidth(std::max(width(), 440)));
}

void UsageView::place() {
    const int inner = std::max(0, width() - 2 * margin);
    int y = 0;
    if (!empty_->isHidden()) {
        const int text = empty_->heightForWidth(inner);
        empty_->setGeometry(margin, 0, inner, text);
        y = text;
        if (!link_->isHidden()) {
            const QSize link = link_->sizeHint();
            // The link sits linkGap below the text, moved up by its hit outset, and the stack
            // starts below it.
            link_->setGeometry(margin, y + linkGap - int(LinkLayout::hitOutset), link.width(),
                               link.height());
            y += linkGap - int(LinkLayout::hitOutset) + link.height();
        }
    }
    if (!stack_) return;
    const int timeline = int(std::ceil(timeline_->layoutHeight()));
    stack_->setGeometry(0, y, width(), stackHeight());
    timeline_->setGeometry(margin, 0, inner, int(std::ceil(timeline + BarGeometry::overhang)));
    if (strip_) {
        const int inset = int(StripLayout::inset);
        const int stripWidth = inner + 2 * inset;
        // Widened by its inset on each side and shifted left by it, the strip reaches into the
        // margin.
        strip_->setGeometry(margin - inset, timeline + stripGap, stripWidth,
                            strip_->heightForWidth(stripWidth));
    }
}

void UsageView::resizeEvent(QResizeEvent*) {
    place();
}

void UsageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming on screen is one of the moments a window is suggested; apply tries the others.
    suggest();
}

void UsageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The bars grow in again the next time the page comes on screen (and when it goes for good:
    // see the destructor).
    model_.hasGrown = false;
}

}  // namespace brindlecap
