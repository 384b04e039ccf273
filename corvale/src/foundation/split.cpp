/*
 * Splits text into views at a separator; the views point into the caller's text, which must
 * outlive them.
 */
#include "corvale/split.h"

namespace corvale {

std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (auto field : splitFields(text, separator)) {
        if (!field.empty()) pieces.push_back(field);
    }
    return pieces;
}

std::vector<std::string_view> splitFields(std::string_view text, char terminator) {
    std::vector<std::string_view> fields;
    // A trailing terminator adds no empty last field: "a\nb\n" gives "a" and "b", while "a\n\nb"
    // keeps the empty middle field. Empty text gives no fields.
    while (!text.empty()) {
        const auto end = text.find(terminator);
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return fields;
}

}  // namespace corvale
