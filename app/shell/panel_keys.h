#pragma once

#include <Qt>

#include "model/hotkey.h"

class QKeyEvent;

namespace brindlecap {

// What a key press does while the open panel has the keyboard. The other system's Command
// shortcuts are Ctrl ones here (Ctrl+1, Ctrl+comma, Ctrl+W, Ctrl+Q), and the texts that name them
// say ⌃.
enum class KeyUse {
    pass,        // not the panel's: the focused control gets it (Ctrl+C copies from a field)
    escape,      // the model ends what it can, else the panel closes
    record,      // the shortcut recorder takes it
    setupNext,   // Return or keypad Enter during the setup
    swallow,     // used up, nothing happens
    disk,        // Ctrl+1
    running,     // Ctrl+2
    usage,       // Ctrl+3, only while the Usage tab is offered
    settings,    // Ctrl+comma
    close,       // Ctrl+W
    quit,        // Ctrl+Q
};

struct PanelKeyState {
    bool recording = false;
    bool setup = false;
    bool showsUsage = false;
    bool onButton = false;  // the keyboard is on a button, which Return presses
};

// The first rule that matches, by Qt key: Escape whatever the modifiers; while recording, any key
// but a lone modifier (used up: it comes on its way to a shortcut); Return or Enter with no
// modifier during the setup (the keypad's Enter as well), unless a button has the keyboard and
// takes it; then Ctrl alone with 1, 2, 3, comma
// (used up during the setup), W or Q.
KeyUse keyUse(int key, Qt::KeyboardModifiers modifiers, const PanelKeyState& state);

// The press as the shortcut recorder judges it: the X keycode, the held modifiers (Ctrl, Alt,
// Shift, Super) and the characters of the key with Shift at most.
KeyPress keyPress(const QKeyEvent& event);

}  // namespace brindlecap
