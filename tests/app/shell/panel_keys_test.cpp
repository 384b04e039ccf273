/*
 * Table-driven tests for three functions. keyUse maps a key, its modifiers and a PanelKeyState to
 * the KeyUse the panel gives it. keyPress turns a QKeyEvent into a recorded KeyPress with code,
 * modifiers and characters. Hotkey::from turns that KeyPress into a Hotkey, or into nothing for
 * keys that give no characters. The rows in the first test pin down which rule takes a key when
 * several could apply.
 */
#include "shell/panel_keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace brindlecap {
namespace {

constexpr auto none = Qt::NoModifier;
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto keypad = Qt::KeypadModifier;

// One row: the key and modifiers pressed, the panel's state, and the use expected; the name shows
// in the trace of a failing row.
struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    PanelKeyState state;
    KeyUse use;
};

// The fields are set by position. Recording sets the first, setup the second, and only the third
// tells tabs from noUsage (Ctrl+3 gives usage or swallow). setupOnButton adds a fourth that makes
// Return and keypad Enter pass.
const PanelKeyState tabs{false, false, true};
const PanelKeyState noUsage{false, false, false};
const PanelKeyState setup{false, true, false};
const PanelKeyState recording{true, false, true};
const PanelKeyState setupOnButton{false, true, false, true};

// Escape wins even while recording, and recording takes any other non-modifier key, even Ctrl+Q.
// Ctrl+W closes even in setup, while Ctrl+1 and Ctrl+comma are swallowed there. Shift, Alt or the
// keypad flag added to Ctrl, or no Ctrl at all, makes a tab key pass.
TEST(PanelKeys, FirstMatchingRuleWins) {
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, none, tabs, KeyUse::escape},
        {"Escape with modifiers", Qt::Key_Escape, ctrl | shift, tabs, KeyUse::escape},
        {"Escape while recording", Qt::Key_Escape, none, recording, KeyUse::escape},
        {"any key while recording", Qt::Key_K, ctrl, recording, KeyUse::record},
        {"Ctrl+Q while recording", Qt::Key_Q, ctrl, recording, KeyUse::record},
        {"Ctrl on its way to a shortcut", Qt::Key_Control, none, recording, KeyUse::swallow},
        {"then Alt", Qt::Key_Alt, ctrl, recording, KeyUse::swallow},
        {"Super", Qt::Key_Super_L, ctrl, recording, KeyUse::swallow},
        {"Return in setup", Qt::Key_Return, none, setup, KeyUse::setupNext},
        {"keypad Enter in setup", Qt::Key_Enter, keypad, setup, KeyUse::setupNext},
        {"Shift+Return in setup", Qt::Key_Return, shift, setup, KeyUse::pass},
        {"Ctrl+Return in setup", Qt::Key_Return, ctrl, setup, KeyUse::pass},
        {"Return on a button in setup presses it", Qt::Key_Return, none, setupOnButton,
         KeyUse::pass},
        {"keypad Enter on a button in setup", Qt::Key_Enter, keypad, setupOnButton, KeyUse::pass},
        {"Return outside setup", Qt::Key_Return, none, tabs, KeyUse::pass},
        {"Ctrl+1", Qt::Key_1, ctrl, tabs, KeyUse::disk},
        {"Ctrl+2", Qt::Key_2, ctrl, tabs, KeyUse::running},
        {"Ctrl+3", Qt::Key_3, ctrl, tabs, KeyUse::usage},
        {"Ctrl+3 without Usage is used up", Qt::Key_3, ctrl, noUsage, KeyUse::swallow},
        {"Ctrl+comma", Qt::Key_Comma, ctrl, tabs, KeyUse::settings},
        {"Ctrl+1 in setup is used up", Qt::Key_1, ctrl, setup, KeyUse::swallow},
        {"Ctrl+comma in setup is used up", Qt::Key_Comma, ctrl, setup, KeyUse::swallow},
        {"Ctrl+W", Qt::Key_W, ctrl, tabs, KeyUse::close},
        {"Ctrl+W in setup", Qt::Key_W, ctrl, setup, KeyUse::close},
        {"Ctrl+Q", Qt::Key_Q, ctrl, tabs, KeyUse::quit},
        {"Ctrl+C goes to the field", Qt::Key_C, ctrl, tabs, KeyUse::pass},
        {"Ctrl+V goes to the field", Qt::Key_V, ctrl, setup, KeyUse::pass},
        {"Ctrl+Shift+1", Qt::Key_1, ctrl | shift, tabs, KeyUse::pass},
        {"Ctrl+Alt+W", Qt::Key_W, ctrl | alt, tabs, KeyUse::pass},
        {"Ctrl with the keypad's 1", Qt::Key_1, ctrl | keypad, tabs, KeyUse::pass},
        {"1 alone", Qt::Key_1, none, tabs, KeyUse::pass},
        {"Ctrl+K", Qt::Key_K, ctrl, tabs, KeyUse::pass},
    };
    for (const Case& c : cases) {
        // Every row shares one EXPECT_EQ, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyUse(c.key, c.modifiers, c.state), c.use);
    }
}

// X keycodes and key symbols of the usual evdev keymap.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers, quint32 code, quint32 symbol) {
    // The native modifiers are 0, so keyPress has only the key, the Qt modifiers, the native
    // keycode and the key symbol to work from.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, code, symbol, 0);
}

TEST(PanelKeys, RecordedPressCarriesTheKeycodeModifiersAndCharacters) {
    // Ctrl maps to control and Alt to option. The keycode is carried through unchanged, and this
    // press must equal the default hotkey.
    const KeyPress n = keyPress(press(Qt::Key_N, ctrl | alt, 57, 0x6e));
    EXPECT_EQ(n.code, 57u);
    EXPECT_EQ(n.modifiers, Hotkey::control | Hotkey::option);
    EXPECT_EQ(n.characters, QStringLiteral("n"));
    EXPECT_EQ(Hotkey::from(n), Hotkey::standard());

    // Meta maps to command. The title puts shift before command, whatever order the modifiers came
    // in.
    const KeyPress super = keyPress(press(Qt::Key_Space, Qt::MetaModifier | shift, 65, 0x20));
    const auto space = Hotkey::from(super);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->modifiers, Hotkey::shift | Hotkey::command);
    EXPECT_EQ(space->title, QStringLiteral("⇧⌘Space"));

    // Shift picks the symbol: Shift+1 is "!".
    EXPECT_EQ(keyPress(press(Qt::Key_Exclam, ctrl | shift, 10, 0x21)).characters, u"!");
    // A letter beyond ASCII: é.
    EXPECT_EQ(Hotkey::from(keyPress(press(Qt::Key_Eacute, ctrl | alt, 59, 0xe9)))->title,
              QStringLiteral("⌃⌥É"));
}

TEST(PanelKeys, KeysWithoutCharactersMakeNoShortcut) {
    struct Key {
        const char* name;
        int key;
        quint32 code, symbol;
    };
    // Each of these has a key symbol and Ctrl+Alt held, yet yields no Hotkey, because the press
    // gives no characters.
    for (const Key k : {Key{"Return", Qt::Key_Return, 36, 0xff0d}, {"Tab", Qt::Key_Tab, 23, 0xff09},
                        {"Left", Qt::Key_Left, 113, 0xff51}, {"F5", Qt::Key_F5, 71, 0xffc2}}) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(Hotkey::from(keyPress(press(k.key, ctrl | alt, k.code, k.symbol))));
    }
}

}  // namespace
}  // namespace brindlecap
