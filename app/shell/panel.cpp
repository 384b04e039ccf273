#include "shell/panel.h"

#include <QGuiApplication>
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
    activateWindow();
    if (QWindow* window = windowHandle()) window->requestActivate();
    setFocus(Qt::ActiveWindowFocusReason);
}

bool Panel::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The toolkit takes a focus lost and found again at once for no change at all, so such a grant
    // is seen here, on the event itself.
    if (eventType == "xcb_generic_event_t" && !takesFocus()) {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
            const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
            if (focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB &&
                focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                emit focusedWhileClosed();
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

bool Panel::hasKeyboard() const {
    const QWindow* window = windowHandle();
    if (!window) return false;
    const auto id = std::uint32_t(window->winId());
    return QGuiApplication::focusWindow() == window || X11::activeWindow() == id ||
           X11::inputFocus() == id;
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
