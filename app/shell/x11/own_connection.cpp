/*
 * Owns a second xcb connection to the display, made only on the xcb platform, and reads it through
 * a QSocketNotifier on its socket. watch installs the reader. close drops the notifier before
 * disconnecting, so it no longer fires for a connection that is gone.
 */
#include "shell/x11/own_connection.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSocketNotifier>

#include "shell/x11/x11_root.h"

namespace brindlecap::X11 {

OwnConnection::OwnConnection() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    // A null display name opens the display named by DISPLAY.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // On failure xcb_connect still returns a connection object in an error state, and that object
    // must be disconnected too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
}

OwnConnection::~OwnConnection() {
    close();
}

void OwnConnection::close() {
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
}

void OwnConnection::watch(std::function<bool(const xcb_generic_event_t&)> matters,
                          std::function<void()> then) {
    if (!connection_) return;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this, matters = std::move(matters), then = std::move(then)] {
                         bool any = false;
                         // Drains every queued event, because xcb may already hold several in its
                         // buffer when the socket becomes readable; `matters` sees each event,
                         // even after one has matched.
                         while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
                             any = matters(*event) || any;
                         if (xcb_connection_has_error(connection_)) {
                             // The display went away: nothing more to read.
                             notifier_->setEnabled(false);
                             return;
                         }
                         if (any) then();
                     });
    // Flushes requests made before watch, such as event selections, so that events start to
    // arrive.
    xcb_flush(connection_);
}

}  // namespace brindlecap::X11
