#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace brindlecap::X11 {

// A connection of its own to the application's display, read as its events arrive, so that the
// toolkit's events are left alone. It has none off X11 or where the display does not answer.
class OwnConnection {
public:
    OwnConnection();
    ~OwnConnection();
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    // Closes it: nothing more is read.
    void close();
    // From now on reads every event as it comes; when some of the events at hand are ones that
    // `matters`, calls `then` once they are all read. Ends when the display goes away.
    void watch(std::function<bool(const xcb_generic_event_t&)> matters, std::function<void()> then);

private:
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace brindlecap::X11
