/*
 * Watches the whole desktop for left and right button presses and signals the ones that land
 * outside the application. The constructor selects XInput2 raw button presses on the root over a
 * connection of its own. If the root or XInput 2.2 is missing, it closes that connection, which is
 * what isWatching reports. Each batch of read events that holds a matching press leads to one
 * pointer walk from the root, and pressed is emitted unless that walk meets one of ownWindows.
 */
#include "shell/x11/outside_clicks.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

namespace {

using X11::Reply;

constexpr std::uint32_t leftButton = 1;
constexpr std::uint32_t rightButton = 3;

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
    // The select request takes a mask header followed by its mask words; here mask_len 1 covers
    // the single word holding the raw press bit.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &selection.head)));
    return !error;
}

}  // namespace

OutsideClicks::OutsideClicks(QObject* parent) : QObject(parent), ownWindows(X11::applicationWindows) {
    xcb_connection_t* c = connection_.get();
    if (!c) return;
    root_ = X11::rootWindow(c);
    if (!root_ || !selectRawPresses(c, root_)) {
        connection_.close();
        return;
    }
    // The XInput major opcode tells its generic events apart from other extensions' ones; the
    // extension data is present because selectRawPresses has just found it.
    const std::uint8_t xinput = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    connection_.watch(
        [xinput](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return false;
            const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
            if (generic.extension != xinput || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS)
                return false;
            const auto& press = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
            // Raw events carry the physical button: left or right whichever way they are mapped.
            return press.detail == leftButton || press.detail == rightButton;
        },
        [this] {
            // Runs once per batch of read events, so several presses read together emit one
            // signal, judged by where the pointer is when the batch is handled.
            if (!isOwnWindowAtPointer()) Q_EMIT pressed();
        });
}

bool OutsideClicks::isOwnWindowAtPointer() {
    // Without ownWindows, no window counts as the application's, so every press is reported.
    const std::set<std::uint32_t> own = ownWindows ? ownWindows() : std::set<std::uint32_t>();
    // From the root down through the window manager's frames to the deepest window there.
    xcb_window_t window = root_;
    // At most 32 levels: each query names the child of `window` under the pointer, so the walk
    // passes through frames that are not the application's.
    for (int depth = 0; depth < 32; ++depth) {
        const Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection_.get(), xcb_query_pointer(connection_.get(), window), nullptr));
        if (!pointer) return false;
        // The pointer is over `window` itself with nothing below it: the deepest window was
        // reached without meeting one of ours.
        if (pointer->child == XCB_NONE) return false;
        window = pointer->child;
        if (own.count(window)) return true;
    }
    return false;
}

}  // namespace brindlecap
