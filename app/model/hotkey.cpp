#include "model/hotkey.h"

#include <QList>
#include <array>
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

}  // namespace

Hotkey Hotkey::standard() {
    return {nCode, control | option, u"⌃⌥N"_s};
}

std::optional<Hotkey> Hotkey::from(const KeyPress& press) {
    if (!(press.modifiers & (control | command))) return std::nullopt;
    int held = 0;
    for (const auto& [mask, symbol] : symbols) held += (press.modifiers & mask) ? 1 : 0;
    if (held < 2) return std::nullopt;

    const QString name = press.code == spaceCode ? u"Space"_s : press.characters.toUpper();
    if (name.isEmpty()) return std::nullopt;
    for (const char32_t scalar : name.toUcs4()) {
        if (scalar < 0x21 || scalar > 0xF6FF) return std::nullopt;
    }

    Hotkey hotkey{press.code, 0, {}};
    for (const auto& [mask, symbol] : symbols) {
        if (!(press.modifiers & mask)) continue;
        hotkey.modifiers |= mask;
        hotkey.title += QChar(symbol);
    }
    hotkey.title += name;
    return hotkey;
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
    return Hotkey{*codeValue, *modifierValue, QString::fromStdString(title->get<std::string>())};
}

}  // namespace brindlecap
