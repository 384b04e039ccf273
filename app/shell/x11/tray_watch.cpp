#include "shell/x11/tray_watch.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <string>

#include "shell/x11/x11_root.h"

namespace brindlecap {

using X11::Reply;

TrayWatch::TrayWatch(QObject* parent) : QObject(parent) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const xcb_window_t root = X11::rootWindow(c);
    const Reply<xcb_xfixes_query_version_reply_t> version(
        xfixes && xfixes->present
            ? xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr)
            : nullptr);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(X11::screenNumber());
    selection_ = X11::atom(c, name.c_str());
    if (!root || !version || !selection_) {
        xcb_disconnect(c);
        return;
    }
    xcb_xfixes_select_selection_input(c, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    connection_ = c;
    xfixesEvent_ = xfixes->first_event;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TrayWatch::read);
    xcb_flush(c);
}

TrayWatch::~TrayWatch() {
    delete notifier_;
    if (connection_) xcb_disconnect(connection_);
}

bool TrayWatch::hasTray() const {
    if (!connection_) return false;
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    return owner && owner->owner != XCB_NONE;
}

void TrayWatch::read() {
    bool changedNow = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
        if ((event->response_type & 0x7f) == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
            changedNow = true;
    if (xcb_connection_has_error(connection_)) {
        // The display went away: nothing more to watch.
        notifier_->setEnabled(false);
        return;
    }
    if (changedNow) Q_EMIT changed();
}

}  // namespace brindlecap
