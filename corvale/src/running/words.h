/*
 * Small text helpers for matching words: membership in any iterable table, ASCII lowercasing of a
 * copy, and cutting a "name=value" entry into its two halves.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale::words {

template <class Table>
bool contains(const Table& table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

inline std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast through unsigned char keeps tolower's argument in range for bytes above 127.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "name=value" cut at its first "=": none unless both sides are non-empty.
inline std::optional<std::pair<std::string_view, std::string_view>> nameAndValue(std::string_view entry) {
    const auto equals = entry.find('=');
    // For example, "=x", "x" and "x=" give none, and "a=b=c" gives "a" and "b=c".
    if (equals == 0 || equals == std::string_view::npos || equals + 1 == entry.size()) return std::nullopt;
    return std::pair{entry.substr(0, equals), entry.substr(equals + 1)};
}

}  // namespace corvale::words
