#pragma once

#include <QObject>
#include <QRect>
#include <cstdint>
#include <vector>

#include "shell/x11/own_connection.h"

namespace brindlecap {

// Tells when the windows on the screen may have been stacked anew (one raised, lowered, mapped or
// moved), and whether a desktop panel lies over a window: a window typed a dock, or one kept on
// every workspace that does not have the keyboard. X11 only: the root's substructure events,
// read on a connection of its own so that the toolkit's events are left alone.
class StackWatch : public QObject {
    Q_OBJECT

public:
    explicit StackWatch(QObject* parent = nullptr);

    bool isWatching() const { return connection_.get() != nullptr; }

    // Whether a desktop panel on the screen is stacked above `window`'s top-level window
    // (its frame, where the window manager gives it one) and covers part of `area` (on the screen,
    // in the X server's pixels).
    bool dockAbove(std::uint32_t window, const QRect& area) const;

Q_SIGNALS:
    void restacked();

private:
    // Whether the window, or the client inside a frame at most `depth` deep, is a desktop panel.
    bool isPanel(std::uint32_t window, int depth) const;

    X11::OwnConnection connection_;
    std::uint32_t root_ = 0;
    // _NET_WM_WINDOW_TYPE and its dock, _NET_WM_STATE and its sticky, _NET_WM_DESKTOP, WM_STATE.
    std::uint32_t type_ = 0, dock_ = 0, state_ = 0, sticky_ = 0, desktop_ = 0, wmState_ = 0;
};

}  // namespace brindlecap
