/*
 * Decodes bytes as UTF-8 with invalid parts replaced, cuts text without splitting a character, and
 * trims white space. validSequence judges one sequence at a time for decodeUtf8Lossy, and spaceAt
 * recognizes one white-space character at either end for trimWhitespace.
 */
#include "corvale/utf8.h"

#include <cstdint>

namespace corvale {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at i, or 0 with `bad` set to the length of the maximal
// invalid subpart (at least 1), following the Unicode recommendation for replacement.
std::size_t validSequence(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // Lead bytes C0, C1 and F5 to FF fall to the else branch and count as one bad byte each.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates after
        // ED, and values past U+10FFFF after F4.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end of the input counts its present bytes as one bad part: E2
        // 82 at the end gives a single replacement.
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const std::uint8_t b = byte(i + k);
        const bool okByte = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!okByte) {
            // The failing byte is not consumed. ED A0 80 stops at A0 with bad = 1; A0 and 80 then
            // each start a bad part, giving three replacements.
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

// Length of the white-space character at the start (or end, when `back`) of s, or 0.
std::size_t spaceAt(std::string_view s, bool back) {
    static constexpr std::string_view wide[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    if (s.empty()) return 0;
    const char c = back ? s.back() : s.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (auto w : wide) {
        if (back ? s.ends_with(w) : s.starts_with(w)) return w.size();
    }
    return 0;
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = validSequence(bytes, i, bad);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append(replacement);
            i += bad;
        }
    }
    return out;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string_view trimWhitespace(std::string_view text) {
    while (std::size_t n = spaceAt(text, false)) text.remove_prefix(n);
    while (std::size_t n = spaceAt(text, true)) text.remove_suffix(n);
    return text;
}

}  // namespace corvale
