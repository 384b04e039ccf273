#include "shell/panel.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "look/announcer.h"
#include "shell/island_view.h"
#include "shell/x11/stack_watch.h"
#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

namespace {

constexpr int sizeCheckMs = 400;   // the window manager has answered a new frame by then
constexpr int grabRetryMs = 25;    // the keyboard can be held once the window is on the screen
constexpr int grabTries = 40;
constexpr std::size_t sizesKept = 8;
constexpr int asksAgain = 3;  // times a frame the manager has not given is asked for again
constexpr int focusCheckMs = 150;  // the window manager has activated the panel by then
// Announcements wait this long at most for the window manager to activate the panel.
constexpr int activationWaitMs = 1000;
// The window manager has moved the keyboard on from a closed picker by then.
constexpr qint64 pickerFocusMs = 1000;
constexpr int stackCheckMs = 50;
// At most this many restacks above a panel within the span: another program insisting on being
// above the island has its way then.
constexpr int raisesKept = 5;
constexpr qint64 raiseSpanMs = 3000;

// Whether two lengths in device pixels are the same: a fractional ratio rounds either way.
bool same(int a, int b, qreal ratio) {
    return std::abs(a - b) <= (ratio == std::floor(ratio) ? 0 : 1);
}

}  // namespace

FrameAnswer judgeFrame(const QRect& server, int border, const QRect& asked,
                       const std::vector<QSize>& sizesAsked, const QPoint& screenOrigin,
                       qreal ratio) {
    if (border > 0) return FrameAnswer::foreign;
    const QRect device = deviceRect(asked, screenOrigin, ratio);
    const auto sameSize = [ratio](const QSize& a, const QSize& b) {
        return same(a.width(), b.width(), ratio) && same(a.height(), b.height(), ratio);
    };
    if (same(server.x(), device.x(), ratio) && same(server.y(), device.y(), ratio) &&
        sameSize(server.size(), device.size()))
        return FrameAnswer::given;
    if (server.isEmpty()) return FrameAnswer::notYet;
    for (const QSize& size : sizesAsked)
        if (sameSize(server.size(), (QSizeF(size) * ratio).toSize())) return FrameAnswer::notYet;
    return FrameAnswer::foreign;
}

Panel::Panel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      announcer_(new LiveAnnouncer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);  // the glance's tooltip while the panel is inactive
    setWindowTitle(QStringLiteral("Brindlecap"));
    X11::keepPanelType(*this);
    sizeCheck_ = new QTimer(this);
    sizeCheck_->setSingleShot(true);
    sizeCheck_->setInterval(sizeCheckMs);
    connect(sizeCheck_, &QTimer::timeout, this, &Panel::checkSize);
    stackCheck_ = new QTimer(this);
    stackCheck_->setSingleShot(true);
    stackCheck_->setInterval(stackCheckMs);
    connect(stackCheck_, &QTimer::timeout, this, &Panel::keepAbove);
    stackWatch_ = new StackWatch(this);
    connect(stackWatch_, &StackWatch::restacked, stackCheck_, qOverload<>(&QTimer::start));
    if (X11::stretchesDocks(X11::windowManagerName())) setPlaced(true);
}

void Panel::setIsland(IslandView* island) {
    island_ = island;
    island_->setParent(this);
    island_->setGeometry(rect());
    announcer_->raise();
    connect(island_, &IslandView::outlineChanged, this, &Panel::updateMask);
    updateMask();
}

void Panel::present(const QRect& frame) {
    if (geometry() != frame)
        setGeometry(frame);
    else if (frame != asked_)
        // The toolkit skips a frame it believes the window has already, and a late answer of the
        // window manager to an earlier request may have told it so: asked for all the same.
        X11::setFrame(*this, frame);
    if (frame != asked_) asks_ = 0;
    asked_ = frame;
    if (sizes_.empty() || sizes_.back() != frame.size()) sizes_.push_back(frame.size());
    if (sizes_.size() > sizesKept) sizes_.erase(sizes_.begin());
    if (!isVisible()) {
        // The window manager reads the panel's properties when it maps the window, and forgets
        // them when the window is taken off the screen: written before every showing.
        winId();
        X11::markAsPanel(*this);
        show();
    }
    if (!picker()) raise();
    if (!placed_) sizeCheck_->start();
}

void Panel::orderOut() {
    releaseKeyboard();
    hide();
}

void Panel::setPlaced(bool placed) {
    if (placed == placed_ || !X11::connection()) return;
    placed_ = placed;
    // The window manager reads override-redirect when the window is mapped.
    const bool shown = isVisible();
    if (shown) {
        releaseKeyboard();
        hide();
    }
    winId();
    windowHandle()->setFlag(Qt::X11BypassWindowManagerHint, placed);
    if (placed) X11::leaveFrame(*this);
    if (!shown) return;
    present(asked_);
    if (takesFocus()) takeFocus();
}

void Panel::checkSize() {
    if (placed_ || !isVisible()) return;
    const QScreen* on = screen();
    const FrameAnswer answer =
        judgeFrame(X11::serverGeometry(*this), X11::serverBorder(*this), asked_, sizes_,
                   on ? on->geometry().topLeft() : QPoint(), on ? on->devicePixelRatio() : 1);
    if (answer == FrameAnswer::given) return;
    // A size never asked for, or a frame drawn round the window: the manager does not keep a
    // dock as it is.
    if (answer == FrameAnswer::foreign) {
        setPlaced(true);
        return;
    }
    // A request the manager dropped or has not answered yet, asked again (a manager that keeps
    // moving the window has its way).
    if (asks_ >= asksAgain) return;
    ++asks_;
    X11::setFrame(*this, asked_);
    sizeCheck_->start();
}

void Panel::setTakesFocus(bool takes) {
    // On the window itself: changing the widget's flags would make the window anew, hidden.
    winId();
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    if (takes) return;
    releaseKeyboard();
    // The control with the keyboard has it again when the island opens again (after a change of
    // place, say), if it is still there then.
    if (QWidget* focused = focusWidget(); focused != this) focusBefore_ = focused;
}

void Panel::holdKeyboard() {
    if (!placed_ || grabbed_ || !isVisible() || !takesFocus()) return;
    const auto id = std::uint32_t(winId());
    if (X11::grabKeyboard(id)) {
        grabbed_ = true;
        if (!picker()) X11::focusWindow(id);
        return;
    }
    if (++grabTries_ < grabTries) QTimer::singleShot(grabRetryMs, this, &Panel::holdKeyboard);
}

void Panel::releaseKeyboard() {
    grabTries_ = grabTries;  // ends the retries
    if (!grabbed_) return;
    grabbed_ = false;
    X11::ungrabKeyboard();
}

bool Panel::hasKeys() const {
    return QGuiApplication::focusWindow() == windowHandle() || (grabbed_ && !picker());
}

void Panel::takeFocus(std::uint32_t userTime) {
    setTakesFocus(true);
    X11::markAsPanel(*this);  // the flag's change wrote the window type anew
    if (placed_) {
        grabTries_ = 0;
        holdKeyboard();
    }
    if (picker()) {
        raisePicker();
        return;
    }
    raise();
    // A reader tells of the window and its focus first when it activates: what is to be
    // announced meanwhile comes after that.
    if (!isActiveWindow()) announcer_->hold(activationWaitMs);
    // The toolkit's request carries the last time it saw, older than a key press grabbed on the
    // root and so older than the user's last action in the window that has the keyboard.
    if (userTime != 0 && !placed_) {
        X11::activate(std::uint32_t(winId()), userTime);
    } else {
        activateWindow();
        if (QWindow* window = windowHandle()) window->requestActivate();
    }
    // A control of the window that has the keyboard keeps it (asked again, the window manager
    // answering late); else the window itself takes it, and Tab leads to the first control. The
    // control that had it when the island closed takes it back once the open island shows it.
    if (QWidget* focused = focusWidget();
        !focused || focused == this || !focused->isVisible() || !focused->isEnabled())
        setFocus(Qt::ActiveWindowFocusReason);
    QTimer::singleShot(0, this, [this] {
        if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled() &&
            focusWidget() == this)
            focusBefore_->setFocus(Qt::ActiveWindowFocusReason);
        focusBefore_ = nullptr;
    });
    // A manager that declines to activate a dock (one that prevents focus stealing) leaves the
    // open panel without the keyboard: it is taken directly then.
    for (const int after : {focusCheckMs, 3 * focusCheckMs})
        QTimer::singleShot(after, this, [this] {
            const auto id = std::uint32_t(winId());
            if (!isVisible() || !takesFocus() || picker()) return;
            if (X11::inputFocus() != id)
                X11::focusWindow(id);
            else if (!isActiveWindow())
                // The keyboard came back to the window while the X server counted it as the
                // window's already (a picker over it closing): no focus event told the toolkit,
                // whose controls would then take the keys without telling a screen reader.
                QApplication::setActiveWindow(this);
        });
}

QWidget* Panel::picker() const {
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isWindow() && dialog->isVisible() && dialog->isModal()) return dialog;
    return nullptr;
}

void Panel::raisePicker() {
    QWidget* dialog = picker();
    if (!dialog) return;
    // Out of the window manager's hands the panel stays above every managed window unless it
    // steps below the picker itself.
    const auto id = std::uint32_t(dialog->winId());
    const bool ownStacking = stacksItself();
    if (ownStacking) X11::stackBelow(std::uint32_t(winId()), id);
    dialog->raise();
    dialog->activateWindow();
    if (QWindow* window = dialog->windowHandle()) window->requestActivate();
    // A manager may not activate a window that belongs to one it does not manage, nor one it
    // counts as active already while the panel took the keyboard out of its sight.
    if (ownStacking || X11::activeWindow() == id) X11::focusWindow(id);
}

bool Panel::stacksItself() const {
    return placed_ || !X11::isManaged(std::uint32_t(winId()));
}

void Panel::bringPickerForward() {
    // Now, and once more after the window manager has done with the click: some raise the
    // clicked window only then.
    raisePicker();
    QTimer::singleShot(150, this, &Panel::raisePicker);
    if (QWidget* dialog = picker()) dialog->installEventFilter(this);
}

void Panel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) announcer_->release();
}

bool Panel::eventFilter(QObject* watched, QEvent* event) {
    // Out of the window manager's hands, the panel stays above the picker until it steps below the
    // picker's frame, which the window manager makes and stacks in its own time: once it has
    // activated the picker, the frame is there.
    if (event->type() == QEvent::WindowActivate && watched == picker() && stacksItself())
        X11::stackBelow(std::uint32_t(winId()), std::uint32_t(picker()->winId()));
    return QWidget::eventFilter(watched, event);
}

void Panel::cancelPicker() {
    if (auto* dialog = qobject_cast<QDialog*>(picker())) dialog->reject();
}

void Panel::pickerClosed(QWidget* opener) {
    if (!isVisible() || !takesFocus()) return;
    pickerClosed_.start();
    if (opener && isAncestorOf(opener)) focusBefore_ = opener;
    takeFocus();
}

bool Panel::pickerJustClosed() const {
    return pickerClosed_.isValid() && pickerClosed_.elapsed() < pickerFocusMs && !picker();
}

bool Panel::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "xcb_generic_event_t") return QWidget::nativeEvent(eventType, message, result);
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = std::uint8_t(event->response_type & 0x7f);
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    // A real change of the focus, not one a grab or the pointer's place makes.
    const bool focusMoved = (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) &&
                            focus->mode != XCB_NOTIFY_MODE_GRAB &&
                            focus->mode != XCB_NOTIFY_MODE_UNGRAB &&
                            focus->detail != XCB_NOTIFY_DETAIL_POINTER;
    const bool focusedIn = focusMoved && type == XCB_FOCUS_IN;
    const bool focusedOut = focusMoved && type == XCB_FOCUS_OUT;
    // A click on the panel, or the keyboard given to it, while its picker is open: the picker
    // comes forward (the toolkit drops the click, and the window manager may have raised the
    // panel over it).
    if ((type == XCB_BUTTON_PRESS || focusedIn) && picker())
        QMetaObject::invokeMethod(this, &Panel::bringPickerForward, Qt::QueuedConnection);
    // Placed and holding the keyboard, the panel keeps the focus too (a manager whose focus
    // follows the pointer moves it on).
    else if (focusedOut && grabbed_ && !picker())
        X11::focusWindow(std::uint32_t(winId()));
    // The toolkit takes a focus lost and found again at once for no change at all, so such a grant
    // is seen here, on the event itself.
    else if (focusedIn && !takesFocus())
        emit focusedWhileClosed();
    return QWidget::nativeEvent(eventType, message, result);
}

void Panel::keepAbove() {
    if (!isVisible() || picker() || !island_) return;
    const QRect island =
        island_->currentFrame().rect.toAlignedRect().translated(island_->mapTo(this, QPoint()));
    const QRect area = X11::toDevice(*this, island.translated(geometry().topLeft()));
    if (!stackWatch_->dockAbove(std::uint32_t(winId()), area)) return;
    if (!raisedSince_.isValid() || raisedSince_.elapsed() > raiseSpanMs) {
        raisedSince_.start();
        raises_ = 0;
    }
    if (++raises_ > raisesKept) return;
    X11::raiseWindow(std::uint32_t(winId()));
}

bool Panel::hasKeyboard() const {
    const auto has = [](const QWindow* window) {
        if (!window) return false;
        const auto id = std::uint32_t(window->winId());
        return QGuiApplication::focusWindow() == window || X11::activeWindow() == id ||
               X11::inputFocus() == id;
    };
    const QWidget* dialog = picker();
    return grabbed_ || has(windowHandle()) || (dialog && has(dialog->windowHandle()));
}

bool Panel::takesFocus() const {
    const QWindow* window = windowHandle();
    return window ? !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)
                  : !windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void Panel::setCompositor(bool compositor) {
    if (compositor == compositor_) return;
    compositor_ = compositor;
    updateMask();
}

void Panel::updateMask() {
    if (!island_) return;
    const IslandFrame frame = island_->currentFrame();
    const qreal shadow = frame.hasShadow ? IslandFrame::shadowRadius : 0;
    const QMarginsF room(shadow, 0, shadow,
                         shadow + (frame.hasShadow ? IslandFrame::shadowOffset : 0));
    const QRegion mask = windowMask(frame.outline().translated(island_->pos()), compositor_, room);
    // An empty mask would show the whole window: keep one pixel instead.
    setMask(mask.isEmpty() ? QRegion(0, 0, 1, 1) : mask);
}

void Panel::resizeEvent(QResizeEvent*) {
    if (island_) island_->setGeometry(rect());
}

}  // namespace brindlecap
