/*
 * Cuts text into views of its bytes at a terminator, without copying.
 */
#include "corvale/split.h"

namespace corvale {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (auto field : splitFields(text, '\n')) {
        if (!field.empty()) lines.push_back(field);
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view text, char terminator) {
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const auto end = text.find(terminator);
        fields.push_back(text.substr(0, end));
        // A final terminator leaves empty text and ends the loop, so "a\nb\n" gives two fields
        // while "a\n\nb" gives three.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return fields;
}

}  // namespace corvale
