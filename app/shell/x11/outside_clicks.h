#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <set>

#include "shell/x11/own_connection.h"

namespace brindlecap {

// Sees every left and right button press on the desktop, also those that take no focus, and
// reports the ones outside the application's windows. X11 only: XInput2 raw button events on the
// root window, read on a connection of its own so that the toolkit's events are left alone. It
// never grabs the pointer, so every click still reaches the window it was meant for.
class OutsideClicks : public QObject {
    Q_OBJECT

public:
    explicit OutsideClicks(QObject* parent = nullptr);

    // Whether presses are being watched (an X11 display with XInput 2.2).
    bool isWatching() const { return connection_.get() != nullptr; }

    // The X windows that count as the application's; by default those of every window of the
    // application (`QGuiApplication::allWindows()`).
    std::function<std::set<std::uint32_t>()> ownWindows;

Q_SIGNALS:
    // A left or right button went down outside every window of the application.
    void pressed();

private:
    bool isOwnWindowAtPointer();

    X11::OwnConnection connection_;
    std::uint32_t root_ = 0;
};

}  // namespace brindlecap
