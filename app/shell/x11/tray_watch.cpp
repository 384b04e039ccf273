/*
 * Follows the screen's tray selection through XFixes selection events on a connection of its own,
 * and emits changed once per batch of such events. Construction closes the connection when the
 * root, XFixes 1.0 or the selection atom is missing. hasTray asks for the current owner, which is
 * always none without a connection.
 */
#include "shell/x11/tray_watch.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "shell/x11/x11_root.h"

namespace brindlecap {

using X11::Reply;

TrayWatch::TrayWatch(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = connection_.get();
    if (!c) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const xcb_window_t root = X11::rootWindow(c);
    // The version query is sent only when XFixes is present; XFixes needs the client's version
    // before its other requests are used.
    const Reply<xcb_xfixes_query_version_reply_t> version(
        xfixes && xfixes->present
            ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr)
            : nullptr);
    selection_ = X11::traySelection(c);
    if (!root || !version || !selection_) {
        connection_.close();
        return;
    }
    xcb_xfixes_select_selection_input(c, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Selection notifications arrive at the extension's first event code plus the notify offset;
    // the owner-set, window-destroy and client-close kinds all share that code.
    const std::uint8_t notify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    connection_.watch(
        [notify](const xcb_generic_event_t& event) {
            return (event.response_type & 0x7f) == notify;
        },
        [this] { Q_EMIT changed(); });
}

bool TrayWatch::hasTray() const {
    return X11::selectionOwner(connection_.get(), selection_) != XCB_NONE;
}

}  // namespace brindlecap
