#include "model/hotkey.h"

#include <QList>
#include <array>
#include <bit>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {

// The modifiers in title order with their symbols.
constexpr std::array<std::pair<std::uint32_t, char16_t>, 4> symbols{{
    {Hotkey::control, u'⌃'},
    {Hotkey::option, u'⌥'},
    {Hotkey::shift, u'⇧'},
    {Hotkey::command, u'⌘'},
}};

std::optional<std::uint32_t> unsigned32(const nlohmann::json& value) {
    if (!value.is_number_integer()) return std::nullopt;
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
    for (const auto& [mask, symbol] : symbols) {
        if (modifiers & mask) text += QChar(symbol);
    }
    return text;
}

// The shortcut of the key with this code and name under these modifiers, when it makes one.
std::optional<Hotkey> shortcut(std::uint32_t code, std::uint32_t modifiers, const QString& name) {
    constexpr std::uint32_t known =
        Hotkey::control | Hotkey::option | Hotkey::shift | Hotkey::command;
    if (code < 8 || code > 255) return std::nullopt;  // no X keycode
    if ((modifiers & ~known) || !(modifiers & (Hotkey::control | Hotkey::command)) ||
        std::popcount(modifiers) < 2)
        return std::nullopt;
    if ((code == Hotkey::spaceCode) != (name == u"Space"_s)) return std::nullopt;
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

std::optional<Hotkey> Hotkey::from(const KeyPress& press) {
    const QString name = press.code == spaceCode ? u"Space"_s : press.characters.toUpper();
    return shortcut(press.code, press.modifiers, name);
}

bool Hotkey::isValid() const {
    const QString prefix = symbolsOf(modifiers);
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
    if (code == json.end() || modifiers == json.end() || title == json.end()) return std::nullopt;
    const auto codeValue = unsigned32(*code);
    const auto modifierValue = unsigned32(*modifiers);
    if (!codeValue || !modifierValue || !title->is_string()) return std::nullopt;
    Hotkey hotkey{*codeValue, *modifierValue, QString::fromStdString(title->get<std::string>())};
    if (!hotkey.isValid()) return std::nullopt;
    return hotkey;
}

}  // namespace brindlecap
