/*
 * Checks the Hotkey model against tables of cases: which recorded key presses become a shortcut,
 * the standard shortcut and its JSON form, strict JSON decoding, which stored values count as
 * valid, and how drawn modifier symbols become spoken key names. Each table runs its cases in one
 * loop, with SCOPED_TRACE naming the failing case. The validity table also checks that a stored
 * shortcut decodes exactly when it is valid, so decoding and isValid must agree.
 */
#include "model/hotkey.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace brindlecap;
using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// Short aliases for the modifier masks in the naming used here, with option written alt and
// command written super; the tables combine them with |.
constexpr auto ctrl = Hotkey::control;
constexpr auto alt = Hotkey::option;
constexpr auto shift = Hotkey::shift;
constexpr auto super = Hotkey::command;

}  // namespace

// A press becomes a Hotkey only with at least two modifiers, one of them control or command, and a
// single printable character from the basic plane; the space character counts only on keycode 65,
// where it is named Space. The modifier field is the or of the masks, so 6144 is control|option
// and 768 is command|shift. The title puts the symbols in the order ⌃⌥⇧⌘ whatever order the press
// gives, followed by the upper-cased character.
TEST(Hotkey, KeyPressRules) {
    struct Case {
        const char* what;
        KeyPress press;
        std::optional<Hotkey> expected;
    };
    const Case table[] = {
        {"Ctrl-Alt-N", {57, ctrl | alt, u"n"_s}, Hotkey{57, 6144, u"⌃⌥N"_s}},
        {"Super-Shift-Space, title in fixed order",
         {65, super | shift, u" "_s},
         Hotkey{65, 768, u"⇧⌘Space"_s}},
        {"all four", {38, ctrl | alt | shift | super, u"A"_s}, Hotkey{38, 6912, u"⌃⌥⇧⌘A"_s}},
        {"lower case is upper-cased", {34, ctrl | super, u"é"_s}, Hotkey{34, 4352, u"⌃⌘É"_s}},
        {"Alt-Shift-K: neither control nor command", {45, alt | shift, u"k"_s}, std::nullopt},
        {"Super-K: one modifier", {45, super, u"k"_s}, std::nullopt},
        {"Ctrl-K: one modifier", {45, ctrl, u"k"_s}, std::nullopt},
        {"Return", {36, ctrl | alt, u"\r"_s}, std::nullopt},
        {"Tab", {23, ctrl | alt, u"\t"_s}, std::nullopt},
        {"an arrow or F5 gives no characters", {114, ctrl | alt, QString()}, std::nullopt},
        {"a private-use function character",
         {71, ctrl | alt, QString(QChar(0xF708))},
         std::nullopt},
        {"the space character without the space key", {200, ctrl | alt, u" "_s}, std::nullopt},
        {"outside the basic plane", {201, ctrl | alt, u"😀"_s}, std::nullopt},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hotkey::from(c.press), c.expected);
    }
}

TEST(Hotkey, TheStandardShortcut) {
    EXPECT_EQ(Hotkey::standard(), (Hotkey{57, 6144, u"⌃⌥N"_s}));
    // The exact dump pins the field names code, modifiers and title and their order, which
    // decoding reads back.
    EXPECT_EQ(Hotkey::standard().json().dump(), R"({"code":57,"modifiers":6144,"title":"⌃⌥N"})");
}

TEST(Hotkey, JsonRoundTripAndStrictDecoding) {
    const Hotkey hotkey{65, 768, u"⇧⌘Space"_s};
    EXPECT_EQ(Hotkey::from(hotkey.json()), hotkey);
    EXPECT_NE(hotkey, (Hotkey{65, 768, u"⇧⌘ "_s})) << "the title counts for equality";

    // Each value fails a different check: a missing title, a code given as a string, a negative
    // code, one just past the 32-bit range (4294967296 is 2^32), a fractional code, a title that
    // is not a string, and a top level that is not an object.
    const json broken[] = {
        json::parse(R"({"code": 57, "modifiers": 6144})"),
        json::parse(R"({"code": "57", "modifiers": 6144, "title": "x"})"),
        json::parse(R"({"code": -1, "modifiers": 6144, "title": "x"})"),
        json::parse(R"({"code": 4294967296, "modifiers": 6144, "title": "x"})"),
        json::parse(R"({"code": 57.5, "modifiers": 6144, "title": "x"})"),
        json::parse(R"({"code": 57, "modifiers": 6144, "title": 1})"),
        json::parse(R"([57, 6144, "x"])"),
        json::parse(R"("⌃⌥N")"),
    };
    for (const json& value : broken) EXPECT_EQ(Hotkey::from(value), std::nullopt) << value.dump();
    EXPECT_EQ(
        Hotkey::from(json::parse(R"({"code": 57, "modifiers": 6144, "title": "⌃⌥N", "extra": 1})")),
        Hotkey::standard())
        << "other keys are passed over";
}

// isValid holds only for what Hotkey::from(KeyPress) could have made: an accepted keycode (7 and
// 4294967295 are refused), at least two known modifier bits including control or command, symbols
// matching the modifiers in ⌃⌥⇧⌘ order, and a printable key name of one to longestKeyName
// characters that is Space exactly on keycode 65.
TEST(Hotkey, OnlyWhatAKeyPressCouldMakeIsValid) {
    // A name of exactly the maximum length; the table uses it once as allowed and once with one
    // more N in front as too long.
    const QString longName(Hotkey::longestKeyName, u'N');
    const struct {
        const char* what;
        Hotkey hotkey;
        bool valid;
    } table[] = {
        {"the standard", Hotkey::standard(), true},
        {"Super-Shift-Space", {65, 768, u"⇧⌘Space"_s}, true},
        {"the longest name", {57, ctrl | alt, u"⌃⌥"_s + longName}, true},
        {"the bare a key", {38, 0, u"A"_s}, false},
        {"one modifier", {38, ctrl, u"⌃A"_s}, false},
        {"neither control nor command", {38, alt | shift, u"⌥⇧A"_s}, false},
        {"a modifier bit of no key", {38, ctrl | alt | 1, u"⌃⌥A"_s}, false},
        {"no X keycode", {4294967295u, ctrl | alt, u"⌃⌥N"_s}, false},
        {"below the X keycodes", {7, ctrl | alt, u"⌃⌥N"_s}, false},
        {"symbols that are not the modifiers'", {57, ctrl | alt, u"⌃⇧N"_s}, false},
        {"symbols out of order", {57, ctrl | alt, u"⌥⌃N"_s}, false},
        {"no key name", {57, ctrl | alt, u"⌃⌥"_s}, false},
        {"a name too long", {57, ctrl | alt, u"⌃⌥N"_s + longName}, false},
        {"Space on another key", {57, ctrl | alt, u"⌃⌥Space"_s}, false},
        {"the space key named otherwise", {65, ctrl | alt, u"⌃⌥N"_s}, false},
        {"a control character", {36, ctrl | alt, u"⌃⌥\r"_s}, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.hotkey.isValid(), c.valid);
        // Encoding then decoding must reject exactly the invalid values, so a shortcut read back
        // from storage is held to the same rules as a recorded one.
        EXPECT_EQ(Hotkey::from(c.hotkey.json()).has_value(), c.valid) << "stored, as recorded";
    }
}

// A voice says nothing for the modifiers' symbols: accessible texts name the keys.
TEST(Hotkey, SpokenTextsNameTheKeys) {
    // A run of modifier symbols and the key name after it become names joined by +, with option
    // spoken as Alt and command as Super; punctuation keys get a word such as Comma or Slash, a
    // full stop after a letter key stays as sentence punctuation, and text without symbols passes
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"⌃⌥N"_s, u"Control+Alt+N"_s},
        {u"Change shortcut, now ⌃⌥N"_s, u"Change shortcut, now Control+Alt+N"_s},
        {u"Settings ⌃,"_s, u"Settings Control+Comma"_s},
        {u"Disk ⌃1"_s, u"Disk Control+1"_s},
        {u"Open it any time: click the notch or press ⌃⌥N."_s,
         u"Open it any time: click the notch or press Control+Alt+N."_s},
        {u"⌃⇧⌘F12 is already used by another app."_s,
         u"Control+Shift+Super+F12 is already used by another app."_s},
        {u"⌃⌥Space"_s, u"Control+Alt+Space"_s},
        {u"⌃⌥/"_s, u"Control+Alt+Slash"_s},
        {u"⌃⌥Ä"_s, u"Control+Alt+Ä"_s},
        {u"No shortcut here."_s, u"No shortcut here."_s},
    };
    for (const auto& [drawn, spoken] : cases) EXPECT_EQ(Hotkey::spoken(drawn), spoken);
}
