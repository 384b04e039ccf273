#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace brindlecap {

// One key press as the shell hands it over: what the model needs to judge it as a shortcut.
struct KeyPress {
    std::uint32_t code = 0;       // the X keycode of the key (the native scan code)
    std::uint32_t modifiers = 0;  // the held modifiers as a Hotkey modifier mask
    // The characters the key gives with Shift at most, ignoring the other modifiers.
    QString characters;
};

// The global shortcut that opens and closes the island: the key, the held modifiers and the
// title the user sees. The mask keeps fixed values (the shell maps them to Ctrl, Alt, Shift and
// Super) so stored shortcuts stay valid.
struct Hotkey {
    static constexpr std::uint32_t control = 4096;
    static constexpr std::uint32_t option = 2048;  // Alt
    static constexpr std::uint32_t shift = 512;
    static constexpr std::uint32_t command = 256;  // Super
    // X keycodes with the usual evdev keymap.
    static constexpr std::uint32_t spaceCode = 65;
    static constexpr std::uint32_t nCode = 57;

    // The longest key name a title holds, in characters.
    static constexpr qsizetype longestKeyName = 16;

    std::uint32_t code = 0;
    std::uint32_t modifiers = 0;
    QString title;

    bool operator==(const Hotkey&) const = default;

    // Control-Alt-N: code 57, modifiers 6144, title "⌃⌥N".
    static Hotkey standard();
    // What a usable shortcut is, for the user.
    static QString rules();

    // A shortcut from a key press: an X keycode, control or command held, at least two modifiers in
    // all, and a key whose name ("Space", else its characters upper-cased) has 1 to
    // `longestKeyName` characters, each within U+0021...U+F6FF. None when the press is no usable
    // shortcut.
    static std::optional<Hotkey> from(const KeyPress& press);
    // Whether a key press could have made it: the rules of `from(KeyPress)`, and a title that is
    // the modifiers' symbols followed by the key's name. The one check of every shortcut taken in,
    // recorded, stored or registered.
    bool isValid() const;

    // The text with each shortcut drawn with the modifiers' symbols ("⌃⌥N", "⌃,") spelled out for
    // a voice, which says nothing for the symbols: "Control+Alt+N", "Control+Comma". The key is
    // the run of letters and digits after the symbols, or the one character there.
    static QString spoken(const QString& text);

    // {"code": ..., "modifiers": ..., "title": ...}.
    nlohmann::json json() const;
    // None unless all three keys are there with their types (unsigned 32-bit numbers, a string) and
    // the shortcut is valid.
    static std::optional<Hotkey> from(const nlohmann::json& json);
};

}  // namespace brindlecap
