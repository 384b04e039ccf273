#pragma once

#include <QObject>
#include <cstdint>

#include "shell/x11/own_connection.h"

namespace brindlecap {

// Tells when a system tray comes or goes: the owner of the screen's tray selection
// (_NET_SYSTEM_TRAY_S<screen>) changes, or its window or client goes away. X11 only, with the
// XFixes extension, read on a connection of its own so that the toolkit's events are left alone.
class TrayWatch : public QObject {
    Q_OBJECT

public:
    explicit TrayWatch(QObject* parent = nullptr);

    // Whether changes are being watched.
    bool isWatching() const { return connection_.get() != nullptr; }
    // Whether a tray owns the selection now; false off X11.
    bool hasTray() const;

Q_SIGNALS:
    void changed();

private:
    X11::OwnConnection connection_;
    std::uint32_t selection_ = 0;
};

}  // namespace brindlecap
