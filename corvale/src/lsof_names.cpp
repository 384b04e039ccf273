/*
 * Turns a name printed by lsof back into every file name it could stand for. split resolves
 * backslash escapes and cuts the text at each caret pair that could be a control byte. reading
 * rebuilds one candidate from a bit mask that picks, pair by pair, the control byte or the literal
 * text. decodeName enumerates the masks.
 */
#include "lsof_names.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvale::lsof {
namespace {

// With more pairs than this, only two readings are made instead of 2^n.
constexpr std::size_t maxAmbiguous = 8;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<char> namedControl(char c) {
    switch (c) {
        case '\\': return '\\';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

// The control byte "^c" stands for; none for "^@" (no name holds a zero byte) and non-carets.
std::optional<char> caretControl(char c) {
    // '?' stands for byte 127, and 'A' through '_' for bytes 1 to 31.
    if (c == '?') return '\x7f';
    if (c > '@' && c <= '_') return static_cast<char>(c - '@');
    return std::nullopt;
}

// The printed name cut into fixed text and the ambiguous caret pairs between them.
struct Pieces {
    // Starts with one empty piece, so text before the first caret pair has a place.
    std::vector<std::string> fixed{""};  // one more than `carets`
    std::vector<char> carets;            // the letter after each ambiguous "^"
};

Pieces split(std::string_view in) {
    Pieces pieces;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const bool hasNext = i + 1 < in.size();
        if (c == '\\' && hasNext) {
            if (const auto control = namedControl(in[i + 1])) {
                pieces.fixed.back() += *control;
                ++i;
                continue;
            }
            // "\x" needs two hex digits. Otherwise, like any unknown escape, the backslash is kept
            // literally and the next character is read normally.
            if (in[i + 1] == 'x' && i + 3 < in.size() && hexValue(in[i + 2]) >= 0 && hexValue(in[i + 3]) >= 0) {
                pieces.fixed.back() += static_cast<char>(hexValue(in[i + 2]) * 16 + hexValue(in[i + 3]));
                i += 3;
                continue;
            }
        }
        // A caret before a character with no control meaning, or at the very end, stays literal
        // text.
        if (c == '^' && hasNext && caretControl(in[i + 1])) {
            pieces.carets.push_back(in[i + 1]);
            pieces.fixed.emplace_back();
            ++i;
            continue;
        }
        pieces.fixed.back() += c;
    }
    return pieces;
}

std::string reading(const Pieces& pieces, std::uint32_t controls) {
    std::string out = pieces.fixed[0];
    for (std::size_t k = 0; k < pieces.carets.size(); ++k) {
        const char letter = pieces.carets[k];
        // Bit k decides pair k. Past 31 pairs bit 31 decides, which only occurs with the masks 0
        // and all-ones.
        if (controls & (1u << std::min<std::size_t>(k, 31))) {
            out += *caretControl(letter);
        } else {
            out += '^';
            out += letter;
        }
        out += pieces.fixed[k + 1];
    }
    return out;
}

}  // namespace

std::vector<std::string> decodeName(std::string_view printed) {
    const Pieces pieces = split(printed);
    const std::size_t n = pieces.carets.size();
    if (n > maxAmbiguous) return {reading(pieces, 0), reading(pieces, ~0u)};
    std::vector<std::string> all;
    // Mask 0, the all-literal reading, comes first: "a^Gb" gives "a^Gb", then a, byte 7, b.
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) all.push_back(reading(pieces, mask));
    return all;
}

}  // namespace corvale::lsof
