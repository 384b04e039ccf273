#include "shell/panel.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <xcb/xcb.h>

#include "look/announcer.h"
#include "shell/island_view.h"
#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

Panel::Panel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      announcer_(new LiveAnnouncer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_AlwaysShowToolTips);  // the glance's tooltip while the panel is inactive
    setWindowTitle(QStringLiteral("Brindlecap"));
    X11::keepPanelType(*this);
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
    if (geometry() != frame) setGeometry(frame);
    if (!isVisible()) {
        // The window manager reads the panel's properties when it maps the window, and forgets
        // them when the window is taken off the screen: written before every showing.
        winId();
        X11::markAsPanel(*this);
        show();
    }
    raise();
}

void Panel::orderOut() {
    hide();
}

void Panel::setTakesFocus(bool takes) {
    // On the window itself: changing the widget's flags would make the window anew, hidden.
    winId();
    windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
}

void Panel::takeFocus() {
    setTakesFocus(true);
    X11::markAsPanel(*this);  // the flag's change wrote the window type anew
    raise();
    if (picker()) {
        raisePicker();
        return;
    }
    activateWindow();
    if (QWindow* window = windowHandle()) window->requestActivate();
    setFocus(Qt::ActiveWindowFocusReason);
}

QWidget* Panel::picker() const {
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isWindow() && dialog->isVisible() && dialog->isModal()) return dialog;
    return nullptr;
}

void Panel::raisePicker() {
    QWidget* dialog = picker();
    if (!dialog) return;
    dialog->raise();
    dialog->activateWindow();
    if (QWindow* window = dialog->windowHandle()) window->requestActivate();
}

void Panel::pickerForward() {
    // Now, and once more after the window manager has done with the click: some raise the
    // clicked window only then.
    raisePicker();
    QTimer::singleShot(150, this, &Panel::raisePicker);
}

void Panel::cancelPicker() {
    if (auto* dialog = qobject_cast<QDialog*>(picker())) dialog->reject();
}

bool Panel::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "xcb_generic_event_t") return QWidget::nativeEvent(eventType, message, result);
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = std::uint8_t(event->response_type & 0x7f);
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    const bool focusedIn = type == XCB_FOCUS_IN && focus->mode != XCB_NOTIFY_MODE_GRAB &&
                           focus->mode != XCB_NOTIFY_MODE_UNGRAB &&
                           focus->detail != XCB_NOTIFY_DETAIL_POINTER;
    // A click on the panel, or the keyboard given to it, while its picker is open: the picker
    // comes forward (the toolkit drops the click, and the window manager may have raised the
    // panel over it).
    if ((type == XCB_BUTTON_PRESS || focusedIn) && picker())
        QMetaObject::invokeMethod(this, &Panel::pickerForward, Qt::QueuedConnection);
    // The toolkit takes a focus lost and found again at once for no change at all, so such a grant
    // is seen here, on the event itself.
    else if (focusedIn && !takesFocus())
        emit focusedWhileClosed();
    return QWidget::nativeEvent(eventType, message, result);
}

bool Panel::hasKeyboard() const {
    const auto has = [](const QWindow* window) {
        if (!window) return false;
        const auto id = std::uint32_t(window->winId());
        return QGuiApplication::focusWindow() == window || X11::activeWindow() == id ||
               X11::inputFocus() == id;
    };
    const QWidget* dialog = picker();
    return has(windowHandle()) || (dialog && has(dialog->windowHandle()));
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
