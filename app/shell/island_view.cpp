#include "shell/island_view.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/anchor.h"
#include "look/look.h"
#include "shell/closed_island.h"
#include "shell/head_view.h"
#include "shell/open_panel.h"
#include "shell/page_area.h"
#include "shell/tabs.h"

namespace brindlecap {

namespace {

constexpr Spring kHover{0.3, 0.7};
constexpr Spring kPageHeight{0.36, 0.85};

// Shows a part of the island at an opacity: one on its way in from the start of its fade, one on
// its way out until it has faded.
void fadePart(QWidget* part, qreal opacity, bool arriving) {
    part->setVisible(opacity > 0.001 || arriving);
    setOpacity(*part, opacity);
}

QRectF motionOf(qreal shift, qreal radius, const QSizeF& size) {
    return QRectF(QPointF(shift, radius), size);
}

// The first control inside `within` that the Tab key reaches.
QWidget* firstFocusable(QWidget* within) {
    if (!within) return nullptr;
    for (QWidget* next = within->nextInFocusChain(); next && next != within;
         next = next->nextInFocusChain()) {
        if (!within->isAncestorOf(next)) continue;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(within))
            return next;
    }
    return nullptr;
}

}  // namespace

QString pageId(bool isSetup, int step, AppModel::Tab tab) {
    return isSetup ? QStringLiteral("step-%1").arg(step)
                   : QStringLiteral("tab-%1").arg(static_cast<int>(tab));
}

IslandView::IslandView(AppModel& model, Anchor& anchor, const IslandPages& pages,
                       std::function<void()> toggle, std::function<void()> menu, QWidget* parent)
    : QWidget(parent),
      model_(model),
      anchor_(anchor),
      closed_(new ClosedIsland(this)),
      open_(new OpenPanel(pages, this)),
      follower_(this, [this](Animation animation) { refresh(animation); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    closed_->toggle = std::move(toggle);
    closed_->menu = std::move(menu);
    closed_->onHover = [this](bool over) { setOver(over); };
    open_->tabs()->onTab = [this](AppModel::Tab tab) { model_.go(tab); };
    open_->tabs()->onGear = [this] { model_.toggleSettings(); };
    connect(open_->pages(), &PageArea::measured, this, &IslandView::setPageHeight);

    connect(&motion_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { moveTo(value.toRectF()); });
    connect(&showing_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showAt(value.toDouble()); });
    connect(&closedFade_, &Fade::changed, this, &IslandView::fadeParts);
    connect(&openFade_, &Fade::changed, this, &IslandView::fadeParts);
    fadeParts();

    for (const auto signal : {&Anchor::isNotchChanged, &Anchor::notchChanged,
                              &Anchor::maxHeightChanged, &Anchor::iconOffsetChanged})
        connect(&anchor_, signal, this, &IslandView::follow);
    repaintOnLookChange(*this);
    follower_.start();
}

void IslandView::follow() {
    // The anchor's fields change one after another: take them in one go, without animation.
    if (anchorPending_) return;
    anchorPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            anchorPending_ = false;
            apply(std::nullopt, false);
        },
        Qt::QueuedConnection);
}

void IslandView::refresh(Animation animation) {
    const bool wasOpen = read_.isOpen;
    read_.isOpen = model_.isOpen();
    read_.signal = model_.signal();
    read_.glance = model_.glance();
    read_.glanceTip = model_.glanceTip();
    if (read_.isOpen) {
        read_.isSetup = model_.isSetup();
        read_.step = model_.step();
        read_.tab = model_.tab();
        read_.goesRight = model_.goesRight();
        read_.showsUsage = model_.showsUsage();
        read_.head = model_.head();
    }
    apply(animation, read_.isOpen && !wasOpen);
}

void IslandView::apply(Animation animation, bool opened) {
    const bool isNotch = anchor_.isNotch();
    const QSizeF notch = anchor_.notch();
    IslandState state;
    state.isNotch = isNotch;
    state.notch = notch;
    state.isOpen = read_.isOpen;
    state.isOver = isOver_;
    state.glanceSide = IslandMetrics::side(read_.glance);
    state.hasSignal = read_.signal.has_value();
    state.signalWidth = IslandMetrics::signalWidth(read_.signal);
    state.headHasNumber = read_.head.number.has_value();
    state.pageHeight = pageHeight_;

    const QRectF target =
        motionOf(IslandMetrics::shift(read_.isOpen, isNotch, anchor_.iconOffset()),
                 IslandMetrics::cornerRadius(read_.isOpen, isNotch), IslandMetrics::size(state));
    floor_ = target.size().boundedTo(IslandMetrics::closedSize(state));
    if (target != target_) {
        target_ = target;
        motion_.moveWith(target, animation);
        if (!animation) moveTo(target);
    }
    const qreal shown = IslandMetrics::isShown(isNotch, read_.isOpen, state.hasSignal) ? 1 : 0;
    if (shown != shownTarget_) {
        shownTarget_ = shown;
        showing_.moveWith(shown, animation);
        if (!animation) showAt(shown);
    }

    closed_->setLook({isNotch, notch.height(), read_.glance, read_.signal}, read_.glanceTip);
    // What is leaving takes no input: a click during the close's fade reaches the closed island.
    closed_->setAttribute(Qt::WA_TransparentForMouseEvents, shown == 0 || read_.isOpen);
    open_->setAttribute(Qt::WA_TransparentForMouseEvents, !read_.isOpen);
    if (read_.isOpen != fadedOpen_) {
        fadedOpen_ = read_.isOpen;
        closedFade_.fadeTo(read_.isOpen ? 0 : 1);
        openFade_.fadeTo(read_.isOpen ? 1 : 0);
        fadeParts();
    }
    if (read_.isOpen) applyOpen(opened ? std::nullopt : animation);
    update();
}

void IslandView::moveTo(const QRectF& motion) {
    now_ = motion;
    const QRect rect = islandRect().toAlignedRect();
    closed_->setGeometry(rect);
    open_->setGeometry(rect);
    update();
    Q_EMIT outlineChanged();
}

void IslandView::showAt(qreal shown) {
    shown_ = shown;
    fadeParts();
    update();
    Q_EMIT outlineChanged();
}

void IslandView::fadeParts() {
    // What the island holds fades with the island itself as it shows or hides.
    const qreal shown = std::clamp<qreal>(shown_, 0, 1);
    fadePart(closed_, closedFade_.value() * shown, !fadedOpen_ && shown > 0.001);
    fadePart(open_, openFade_.value() * shown, fadedOpen_ && shown > 0.001);
}

void IslandView::applyOpen(Animation animation) {
    // What changed while the panel was closed is in place when it opens, not moving.
    const bool isNotch = anchor_.isNotch();
    const qreal notchHeight = anchor_.notch().height();
    const bool hasNumber = read_.head.number.has_value();
    open_->setFrame(isNotch, notchHeight, hasNumber);
    open_->tabs()->setState({read_.isSetup, read_.step, read_.tab, read_.showsUsage}, animation);
    open_->head()->setHead(read_.head);
    PageArea* pages = open_->pages();
    pages->setRoom(
        int(IslandMetrics::pageRoom(anchor_.maxHeight(), isNotch, notchHeight, hasNumber)));
    const IslandPage* before = pages->current();
    const QWidget* focus = QApplication::focusWidget();
    const Tabs* tabs = open_->tabs();
    const bool hadFocus = focus && ((before && before->isAncestorOf(focus)) ||
                                    focus == tabs->group() || focus == tabs->gear());
    pages->present(pageId(read_.isSetup, read_.step, read_.tab),
                   read_.isSetup ? PageKind::setup : pageKind(read_.tab), read_.goesRight,
                   animation);
    if (hadFocus && pages->current() != before) focusNewPage();
}

void IslandView::focusNewPage() {
    // The keyboard was in the page that goes, or on the tabs: a reader is to hear where the user
    // is now. During the setup it goes to the new step's first control, else to the new page's tab
    // (the gear for Settings), whose name says the page.
    if (read_.isSetup) {
        if (QWidget* first = firstFocusable(open_->pages()->current()))
            first->setFocus(Qt::OtherFocusReason);
        return;
    }
    Tabs* tabs = open_->tabs();
    QWidget* to = read_.tab == AppModel::Tab::settings ? static_cast<QWidget*>(tabs->gear())
                                                       : static_cast<QWidget*>(tabs->group());
    to->setFocus(Qt::OtherFocusReason);
}

void IslandView::setOver(bool over) {
    if (over == isOver_) return;
    isOver_ = over;
    apply(still() ? Animation() : Animation(kHover), false);
}

void IslandView::setPageHeight(qreal height) {
    if (std::abs(height - pageHeight_) <= 0.5) return;
    pageHeight_ = height;
    if (read_.isOpen) apply(still() ? Animation() : Animation(kPageHeight), false);
}

QRectF IslandView::islandRect() const {
    // A spring retargeted mid-flight (a hover during the close) may swing past its end: the island
    // never shrinks below its closed size, so at every frame it covers where the closed one lies.
    const QSizeF size = now_.size().expandedTo(floor_);
    return QRectF(QPointF((width() - size.width()) / 2 + now_.x(), 0), size);
}

IslandFrame IslandView::currentFrame() const {
    IslandFrame frame;
    frame.rect = islandRect();
    frame.isNotch = anchor_.isNotch();
    frame.radius = now_.y();
    frame.hasShadow = read_.isOpen || !frame.isNotch;
    frame.shown = shown_;
    frame.scaleAnchor = IslandMetrics::scaleAnchor(anchor_.iconOffset());
    frame.still = still();
    return frame;
}

void IslandView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIsland(painter, currentFrame());
}

void IslandView::resizeEvent(QResizeEvent*) {
    const QRect rect = islandRect().toAlignedRect();
    closed_->setGeometry(rect);
    open_->setGeometry(rect);
    Q_EMIT outlineChanged();
}

}  // namespace brindlecap
