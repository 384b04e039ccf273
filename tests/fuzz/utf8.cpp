// UTF-8 helpers: the lossy decoder agrees with a plain reference decoder (one U+FFFD per maximal
// invalid subpart), leaves valid text unchanged and always gives valid text; a prefix ends on a
// character boundary and is the longest that fits; trimming removes white space only at the ends.
#include "corvale/utf8.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using namespace corvale;

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Decodes by code points: a lead byte fixes the length and the range of the second byte; the
// maximal subpart that could begin a valid sequence is replaced by one U+FFFD.
std::string reference(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char lead = b(i);
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                      : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        unsigned lo = 0x80, hi = 0xBF;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
        int good = 1;
        while (good < length && i + good < s.size()) {
            const unsigned char c = b(i + good);
            if (c < (good == 1 ? lo : 0x80) || c > (good == 1 ? hi : 0xBF)) break;
            ++good;
        }
        if (good == length) {
            out += s.substr(i, length);
        } else {
            out += replacement;
        }
        i += good;
    }
    return out;
}

bool isSpace(std::string_view text) {
    static constexpr std::string_view spaces[] = {
        " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
        "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const auto space : spaces) {
        if (text == space) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzzkit::bytes(data, size);
    const std::string decoded = decodeUtf8Lossy(bytes);
    require(decoded == reference(bytes), "the decoder agrees with the reference");
    require(decodeUtf8Lossy(decoded) == decoded, "decoded text is valid and stays as it is");
    if (decoded.find(replacement) == std::string::npos) require(decoded == bytes, "valid text is unchanged");

    const std::size_t limit = size == 0 ? 0 : data[0] % (decoded.size() + 2);
    const auto prefix = utf8Prefix(decoded, limit);
    require(prefix.size() <= limit && decoded.starts_with(prefix), "a prefix fits and starts the text");
    require(decodeUtf8Lossy(prefix) == prefix, "a prefix ends on a character boundary");
    if (prefix.size() < decoded.size()) {
        // The next character would not have fitted.
        std::size_t next = prefix.size() + 1;
        while (next < decoded.size() && (static_cast<unsigned char>(decoded[next]) & 0xC0) == 0x80) ++next;
        require(next > limit, "a prefix is the longest that fits");
    }

    const auto trimmed = trimWhitespace(decoded);
    require(decoded.find(trimmed) != std::string::npos, "trimming keeps the middle");
    if (!trimmed.empty()) {
        for (std::size_t n = 1; n <= 3; ++n) {
            require(!isSpace(trimmed.substr(0, n)) && !isSpace(trimmed.substr(trimmed.size() - std::min(n, trimmed.size()))),
                    "no white space is left at either end");
        }
    }
    return 0;
}
