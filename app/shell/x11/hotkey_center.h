#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/hotkey.h"

struct xcb_connection_t;

namespace brindlecap {

// The global shortcut: one key with its modifiers grabbed on the root window, so that pressing it
// in any application runs `action`. X11 only: the grab is made on the application's own
// connection, whose events this filter sees first; it is kept whatever the state of CapsLock and
// NumLock, and made again when the keyboard's mapping changes. Holding the keys runs the action
// once.
class HotkeyCenter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    enum class Result {
        registered,
        taken,        // another application holds the keys (or the server refused them)
        invalid,      // no shortcut a key press could make (Hotkey::isValid): nothing is grabbed
        unavailable,  // no X11 connection: nothing can be registered here
    };

    // On the application's X11 connection; without one, every registration is unavailable.
    explicit HotkeyCenter(QObject* parent = nullptr);
    ~HotkeyCenter() override;

    // What a press of the registered shortcut does.
    std::function<void()> action;

    // Releases the current shortcut, if any, then grabs this one. Grabs partly made are released
    // when the server refuses any of them.
    Result registerKey(const Hotkey& hotkey);
    void unregister();
    // The shortcut held now.
    const std::optional<Hotkey>& registered() const { return registered_; }
    // The X server's time of the press that runs `action` now, or ran it last; 0 before any. The
    // toolkit never sees the press: a window activated for it carries this time.
    std::uint32_t pressTime() const { return pressTime_; }

    // The X11 modifier bits of a shortcut's mask (Control, Mod1, Shift, Mod4).
    static std::uint16_t x11Modifiers(std::uint32_t hotkeyModifiers);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The keyboard's mapping changed and the shortcut could not be grabbed again: it is no longer
    // registered.
    void lost(const Hotkey& hotkey);

private:
    bool grab(const Hotkey& hotkey);
    void ungrab();
    void regrab();
    void pressed(std::uint32_t time);
    bool isDown(std::uint8_t code) const;

    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    std::uint8_t xkbEvent_ = 0;  // the XKB extension's event code; 0 without it
    std::optional<Hotkey> registered_;
    std::uint8_t grabbedCode_ = 0;
    std::vector<std::uint16_t> grabbed_;  // the modifier sets held for that key now
    bool held_ = false;                   // the keys are down: presses now are repeats
    std::uint32_t releasedAt_ = 0;        // server time of the last release
    std::uint32_t pressTime_ = 0;
    QTimer regrabTimer_;                  // folds a burst of mapping changes into one
    QTimer releaseWatch_;                 // polls for the keys let go where no release comes
};

}  // namespace brindlecap
