#include "shell/x11/outside_clicks.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/x11/x11_root.h"

namespace brindlecap {

namespace {

using X11::Reply;

constexpr std::uint32_t leftButton = 1;
constexpr std::uint32_t rightButton = 3;

std::set<std::uint32_t> applicationWindows() {
    std::set<std::uint32_t> ids;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle()) ids.insert(std::uint32_t(window->winId()));  // never makes one
    return ids;
}

// Selects raw button presses of every master pointer on the root; false when the server has no
// XInput 2.2.
bool selectRawPresses(xcb_connection_t* c, xcb_window_t root) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) return false;
    const Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2))
        return false;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head)));
    return !error;
}

}  // namespace

OutsideClicks::OutsideClicks(QObject* parent) : QObject(parent), ownWindows(applicationWindows) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    root_ = X11::rootWindow(c);
    if (!root_ || !selectRawPresses(c, root_)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xinput_ = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &OutsideClicks::read);
    xcb_flush(c);
}

OutsideClicks::~OutsideClicks() {
    delete notifier_;
    if (connection_) xcb_disconnect(connection_);
}

void OutsideClicks::read() {
    bool outside = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != xinput_ || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            continue;
        const auto* press =
            reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
        // Raw events carry the physical button: left or right whichever way they are mapped.
        if (press->detail == leftButton || press->detail == rightButton) outside = true;
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away: nothing more to watch.
        notifier_->setEnabled(false);
        return;
    }
    if (outside && !isOwnWindowAtPointer()) Q_EMIT pressed();
}

bool OutsideClicks::isOwnWindowAtPointer() {
    const std::set<std::uint32_t> own = ownWindows ? ownWindows() : std::set<std::uint32_t>();
    // From the root down through the window manager's frames to the deepest window there.
    xcb_window_t window = root_;
    for (int depth = 0; depth < 32; ++depth) {
        const Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window), nullptr));
        if (!pointer) return false;
        if (pointer->child == XCB_NONE) return false;
        window = pointer->child;
        if (own.count(window)) return true;
    }
    return false;
}

}  // namespace brindlecap
