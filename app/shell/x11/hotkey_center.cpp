#include "shell/x11/hotkey_center.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a struct member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

namespace {

constexpr std::uint32_t numLockSymbol = 0xff7f;  // XK_Num_Lock
constexpr int regrabDelayMs = 200;
constexpr int releaseWatchMs = 50;

using X11::Reply;

// The modifier bit NumLock is mapped to; 0 when it is on none.
std::uint16_t numLockMask(xcb_connection_t* c) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return 0;
    const Reply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols, numLockSymbol));
    xcb_key_symbols_free(symbols);
    const Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!numLock || !mapping) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    std::uint16_t mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int index = 0; index < perModifier; ++index) {
            const xcb_keycode_t code = codes[modifier * perModifier + index];
            if (code == 0) continue;
            for (const xcb_keycode_t* lock = numLock.get(); *lock != XCB_NO_SYMBOL; ++lock)
                if (*lock == code) mask |= std::uint16_t(1u << modifier);
        }
    }
    return mask;
}

std::uint8_t xkbEventCode(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    return xkb && xkb->present ? xkb->first_event : 0;
}

}  // namespace

HotkeyCenter::HotkeyCenter(QObject* parent) : QObject(parent), connection_(X11::connection()) {
    regrabTimer_.setSingleShot(true);
    regrabTimer_.setInterval(regrabDelayMs);
    connect(&regrabTimer_, &QTimer::timeout, this, &HotkeyCenter::regrab);
    releaseWatch_.setInterval(releaseWatchMs);
    connect(&releaseWatch_, &QTimer::timeout, this, [this] {
        if (isDown(grabbedCode_)) return;
        held_ = false;
        releaseWatch_.stop();
    });
    if (!connection_) return;
    root_ = X11::rootWindow(connection_);
    xkbEvent_ = xkbEventCode(connection_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

HotkeyCenter::~HotkeyCenter() {
    ungrab();
    if (connection_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::uint16_t HotkeyCenter::x11Modifiers(std::uint32_t hotkeyModifiers) {
    std::uint16_t mask = 0;
    if (hotkeyModifiers & Hotkey::control) mask |= XCB_MOD_MASK_CONTROL;
    if (hotkeyModifiers & Hotkey::option) mask |= XCB_MOD_MASK_1;
    if (hotkeyModifiers & Hotkey::shift) mask |= XCB_MOD_MASK_SHIFT;
    if (hotkeyModifiers & Hotkey::command) mask |= XCB_MOD_MASK_4;
    return mask;
}

HotkeyCenter::Result HotkeyCenter::registerKey(const Hotkey& hotkey) {
    unregister();
    if (!hotkey.isValid()) return Result::invalid;
    if (!connection_ || !root_) return Result::unavailable;
    if (!grab(hotkey)) return Result::taken;
    registered_ = hotkey;
    return Result::registered;
}

void HotkeyCenter::unregister() {
    ungrab();
    registered_.reset();
    regrabTimer_.stop();
}

bool HotkeyCenter::grab(const Hotkey& hotkey) {
    const auto code = xcb_keycode_t(hotkey.code);
    const std::uint16_t modifiers = x11Modifiers(hotkey.modifiers);
    const std::uint16_t numLock = numLockMask(connection_) & ~modifiers;
    // The shortcut must work whatever CapsLock and NumLock are: grab it with each of them.
    std::vector<std::uint16_t> sets;
    constexpr std::uint16_t capsLock = XCB_MOD_MASK_LOCK;
    for (const std::uint16_t locks : {std::uint16_t(0), capsLock, numLock,
                                      std::uint16_t(capsLock | numLock)}) {
        const auto set = std::uint16_t(modifiers | locks);
        if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(set);
    }
    grabbedCode_ = code;
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t set : sets)
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, set, code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (std::size_t index = 0; index < sets.size(); ++index) {
        // BadAccess: another client holds this combination.
        if (Reply<xcb_generic_error_t> error{xcb_request_check(connection_, cookies[index])})
            refused = true;
        else
            grabbed_.push_back(sets[index]);
    }
    if (refused) {
        ungrab();
        return false;
    }
    held_ = false;
    return true;
}

void HotkeyCenter::ungrab() {
    if (grabbed_.empty()) return;
    for (const std::uint16_t set : grabbed_)
        xcb_ungrab_key(connection_, grabbedCode_, root_, set);
    grabbed_.clear();
    xcb_flush(connection_);
}

void HotkeyCenter::regrab() {
    if (!registered_) return;
    const Hotkey hotkey = *registered_;
    ungrab();
    registered_.reset();
    if (grab(hotkey)) {
        registered_ = hotkey;
        return;
    }
    Q_EMIT lost(hotkey);
}

bool HotkeyCenter::isDown(std::uint8_t code) const {
    const Reply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    return keymap && (keymap->keys[code / 8] & (1u << (code % 8)));
}

void HotkeyCenter::pressed(std::uint32_t time) {
    // Held keys repeat: with detectable auto-repeat as presses alone, otherwise as a release and a
    // press at the same instant. Only the first press counts.
    const bool repeat = held_ || time == releasedAt_;
    held_ = true;
    if (repeat) return;
    pressTime_ = time;
    if (action) action();
}

bool HotkeyCenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (!registered_ || key->detail != registered_->code) return false;
        if (type == XCB_KEY_RELEASE) {
            held_ = false;
            releasedAt_ = key->time;
            return key->event == root_;
        }
        // While the application holds the keyboard itself (the open panel placed out of the window
        // manager's hands), the shortcut comes to its own window instead of the root's grab.
        constexpr std::uint16_t modifiers =
            XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;
        if (key->event != root_) {
            if ((key->state & modifiers) != x11Modifiers(registered_->modifiers)) return false;
            // The action may give the keyboard back before the keys are let go, and the release
            // then goes to another application: it is watched for on the keyboard itself.
            releaseWatch_.start();
        }
        pressed(key->time);
        return true;
    }
    // A new keyboard or keymap (XKB, the application's toolkit selects these) or a changed
    // modifier map: NumLock may sit on another bit now. Changes come in bursts.
    const bool mapChanged =
        type == XCB_MAPPING_NOTIFY ||
        (xkbEvent_ && type == xkbEvent_ &&
         (reinterpret_cast<const std::uint8_t*>(event)[1] == XCB_XKB_NEW_KEYBOARD_NOTIFY ||
          reinterpret_cast<const std::uint8_t*>(event)[1] == XCB_XKB_MAP_NOTIFY));
    if (mapChanged && registered_) regrabTimer_.start();
    return false;
}

}  // namespace brindlecap
