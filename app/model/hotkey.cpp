/*
 * Turns key presses and stored JSON into global shortcuts and spells shortcut titles out for a
 * voice. The rules live in `shortcut`, which both `from(KeyPress)` and `isValid` call, so a
 * pressed shortcut and one read back by `from(json)` pass the same checks; `symbolsOf` builds a
 * title's prefix in the fixed order of `symbols`, and `spoken` maps those symbols back to key
 * names.
 */
#include "model/hotkey.h"

#include <QList>
#include <QStringList>
#include <array>
#include <bit>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {

// The modifiers in title order with their symbols and their keys' names.
struct Modifier {
    std::uint32_t mask;
    char16_t symbol;
    const char16_t* name;
};
// The array's order fixes the title order: control, then option, shift and command, whatever bits
// the mask sets.
constexpr std::array<Modifier, 4> symbols{{
    {Hotkey::control, u'⌃', u"Control"},
    {Hotkey::option, u'⌥', u"Alt"},
    {Hotkey::shift, u'⇧', u"Shift"},
    {Hotkey::command, u'⌘', u"Super"},
}};

const Modifier* modifierOf(QChar c) {
    for (const Modifier& modifier : symbols)
        if (c == QChar(modifier.symbol)) return &modifier;
    return nullptr;
}

// A key's name as a voice says it: punctuation by its name, the rest as it is.
QString keyName(const QString& key) {
    static const std::array<std::pair<char16_t, const char16_t*>, 11> names{{
        {u',', u"Comma"},
        {u'.', u"Period"},
        {u';', u"Semicolon"},
        {u'/', u"Slash"},
        {u'\\', u"Backslash"},
        {u'-', u"Minus"},
        {u'=', u"Equals"},
        {u'\'', u"Apostrophe"},
        {u'`', u"Grave"},
        {u'[', u"Left Bracket"},
        {u']', u"Right Bracket"},
    }};
    // Only one-character keys are looked up, so names like "Space" pass through unchanged.
    if (key.size() == 1)
        for (const auto& [c, name] : names)
            if (key.front() == QChar(c)) return QString::fromUtf16(name);
    return key;
}

std::optional<std::uint32_t> unsigned32(const nlohmann::json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // A JSON integer may be held signed or unsigned; either way it is accepted only within 0 to
    // 4294967295, so negatives, larger numbers and floats give none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(number);
    }
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

// The held modifiers' symbols in title order.
QString symbolsOf(std::uint32_t modifiers) {
    QString text;
    for (const Modifier& modifier : symbols) {
        if (modifiers & modifier.mask) text += QChar(modifier.symbol);
    }
    return text;
}

// The shortcut of the key with this code and name under these modifiers, when it makes one.
std::optional<Hotkey> shortcut(std::uint32_t code, std::uint32_t modifiers, const QString& name) {
    constexpr std::uint32_t known =
        Hotkey::control | Hotkey::option | Hotkey::shift | Hotkey::command;
    if (code < 8 || code > 255) return std::nullopt;  // no X keycode
    // Example: control|option (6144) passes; control alone has one bit and fails; option|shift
    // holds neither control nor command; any bit outside the four fails.
    if ((modifiers & ~known) || !(modifiers & (Hotkey::control | Hotkey::command)) ||
        std::popcount(modifiers) < 2)
        return std::nullopt;
    // Code 65 and the name "Space" go together: either one without the other makes no shortcut.
    if ((code == Hotkey::spaceCode) != (name == u"Space"_s)) return std::nullopt;
    // Counted in UCS-4 scalars, so a character outside the Basic Multilingual Plane counts once;
    // the range test rules out the space and every code point below it.
    const auto scalars = name.toUcs4();
    if (scalars.isEmpty() || scalars.size() > Hotkey::longestKeyName) return std::nullopt;
    for (const char32_t scalar : scalars) {
        if (scalar < 0x21 || scalar > 0xF6FF) return std::nullopt;
    }
    return Hotkey{code, modifiers, symbolsOf(modifiers) + name};
}

}  // namespace

Hotkey Hotkey::standard() {
    return {nCode, control | option, u"⌃⌥N"_s};
}

QString Hotkey::rules() {
    return u"Use Ctrl or Super, plus one more modifier and a key."_s;
}

QString Hotkey::spoken(const QString& text) {
    QString said;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!modifierOf(text[i])) {
            said += text[i++];
            continue;
        }
        QStringList keys;
        for (; i < text.size(); ++i) {
            const Modifier* modifier = modifierOf(text[i]);
            if (!modifier) break;
            keys << QString::fromUtf16(modifier->name);
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isLetterOrNumber()) ++end;
        // With no letters or digits after the symbols, one following character that is not white
        // space becomes the key: "⌃," gives Control+Comma, while "⌃ x" gives Control and then
        // copies " x" as it stands.
        if (end == i && end < text.size() && !text[end].isSpace()) ++end;
        if (end > i) keys << keyName(text.mid(i, end - i));
        said += keys.join(u'+');
        i = end;
    }
    return said;
}

std::optional<Hotkey> Hotkey::from(const KeyPress& press) {
    // Code 65 is named "Space" whatever characters it gave; empty characters give an empty name,
    // which `shortcut` rejects.
    const QString name = press.code == spaceCode ? u"Space"_s : press.characters.toUpper();
    return shortcut(press.code, press.modifiers, name);
}

bool Hotkey::isValid() const {
    const QString prefix = symbolsOf(modifiers);
    // The title must begin with the symbols in title order, so "⌥⌃N" with 6144 fails; `shortcut`
    // then rebuilds the hotkey from the rest, and it must equal this one field by field.
    return title.startsWith(prefix) && shortcut(code, modifiers, title.mid(prefix.size())) == *this;
}

nlohmann::json Hotkey::json() const {
    return {{"code", code}, {"modifiers", modifiers}, {"title", title.toStdString()}};
}

std::optional<Hotkey> Hotkey::from(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto code = json.find("code");
    const auto modifiers = json.find("modifiers");
    const auto title = json.find("title");
    // A missing key, a value of the wrong type or a shortcut that fails `isValid` each give none;
    // extra keys are ignored.
    if (code == json.end() || modifiers == json.end() || title == json.end()) return std::nullopt;
    const auto codeValue = unsigned32(*code);
    const auto modifierValue = unsigned32(*modifiers);
    if (!codeValue || !modifierValue || !title->is_string()) return std::nullopt;
    Hotkey hotkey{*codeValue, *modifierValue, QString::fromStdString(title->get<std::string>())};
    if (!hotkey.isValid()) return std::nullopt;
    return hotkey;
}

}  // namespace brindlecap
