#pragma once

#include <string_view>
#include <vector>

namespace corvale {

// The non-empty pieces of `text` between separators.
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator);
// The non-empty pieces of `text` between line feeds.
inline std::vector<std::string_view> splitLines(std::string_view text) { return splitNonEmpty(text, '\n'); }

// The fields of `text`, each ended by `terminator`; empty fields stay, a last field without its
// terminator counts too, and a final terminator adds no empty field.
std::vector<std::string_view> splitFields(std::string_view text, char terminator);

}  // namespace corvale
