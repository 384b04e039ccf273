#include "shell/panel_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <QKeyEvent>

namespace brindlecap {

namespace {

// Keys that only modify others: pressed on their way to a shortcut, they arrive first, alone.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Shift:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}

}  // namespace

KeyUse keyUse(int key, Qt::KeyboardModifiers modifiers, const PanelKeyState& state) {
    if (key == Qt::Key_Escape) return KeyUse::escape;
    if (state.recording) return isModifierKey(key) ? KeyUse::swallow : KeyUse::record;
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                     Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // The keypad's Enter always carries the keypad flag: it advances the setup like Return.
    if (state.setup && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(held & ~Qt::KeypadModifier))
        return state.onButton ? KeyUse::pass : KeyUse::setupNext;
    if (held != Qt::ControlModifier) return KeyUse::pass;
    const bool tabKey =
        key == Qt::Key_1 || key == Qt::Key_2 || key == Qt::Key_3 || key == Qt::Key_Comma;
    if (state.setup && tabKey) return KeyUse::swallow;
    switch (key) {
        case Qt::Key_1:
            return KeyUse::disk;
        case Qt::Key_2:
            return KeyUse::running;
        case Qt::Key_3:
            return state.showsUsage ? KeyUse::usage : KeyUse::swallow;
        case Qt::Key_Comma:
            return KeyUse::settings;
        case Qt::Key_W:
            return KeyUse::close;
        case Qt::Key_Q:
            return KeyUse::quit;
        default:
            return KeyUse::pass;  // Ctrl+V, C, X and A included: the focused field's own
    }
}

KeyPress keyPress(const QKeyEvent& event) {
    KeyPress press;
    press.code = event.nativeScanCode();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ControlModifier) press.modifiers |= Hotkey::control;
    if (modifiers & Qt::AltModifier) press.modifiers |= Hotkey::option;
    if (modifiers & Qt::ShiftModifier) press.modifiers |= Hotkey::shift;
    if (modifiers & Qt::MetaModifier) press.modifiers |= Hotkey::command;
    // The key symbol is chosen by Shift alone; Ctrl and Alt change the text, not the symbol.
    const char32_t scalar = xkb_keysym_to_utf32(xkb_keysym_t(event.nativeVirtualKey()));
    if (scalar != 0) press.characters = QString::fromUcs4(&scalar, 1);
    return press;
}

}  // namespace brindlecap
