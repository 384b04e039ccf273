#pragma once

#include <QObject>
#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

namespace brindlecap {

// Tells when a system tray comes or goes: the owner of the screen's tray selection
// (_NET_SYSTEM_TRAY_S<screen>) changes, or its window or client goes away. X11 only, with the
// XFixes extension, read on a connection of its own so that the toolkit's events are left alone.
class TrayWatch : public QObject {
    Q_OBJECT

public:
    explicit TrayWatch(QObject* parent = nullptr);
    ~TrayWatch() override;

    // Whether changes are being watched.
    bool isWatching() const { return connection_ != nullptr; }
    // Whether a tray owns the selection now; false off X11.
    bool hasTray() const;

Q_SIGNALS:
    void changed();

private:
    void read();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t selection_ = 0;
    std::uint8_t xfixesEvent_ = 0;  // the extension's first event code
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brindlecap
