/*
 * Hand-written matchers find the limit lines of the usage report and the reset time within them,
 * working by positions in a string_view. matchLimitLine walks one line left to right with a
 * cursor, taking literals in order and keeping views of the window, model, percent and reset text.
 * findResetText tries, at each position from the left, the dated form and then the bare clock;
 * both end in clockAt, which tries its alternatives in the order of a backtracking matcher. The
 * views returned point into the given text, so that text must outlive them.
 */
#include "usage/claude_report.h"

namespace corvale::claude_report {
namespace {

constexpr auto npos = std::string_view::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

bool startsAt(std::string_view text, std::size_t at, std::string_view literal) {
    // A position equal to the size gives an empty tail and one past it gives false, so substr
    // never throws.
    return at <= text.size() && text.substr(at).starts_with(literal);
}

// Up to `most` digits at `at` (at least one), or 0.
std::size_t digitsAt(std::string_view text, std::size_t at, std::size_t most) {
    std::size_t n = 0;
    while (n < most && at + n < text.size() && isDigit(text[at + n])) ++n;
    return n;
}

// " (name)" at `at` with at least one character and no ")" in the name: the name and the end.
std::optional<std::pair<std::string_view, std::size_t>> parenthesisAt(std::string_view text, std::size_t at) {
    if (!startsAt(text, at, " (")) return std::nullopt;
    const auto close = text.find(')', at + 2);
    // Only the first ")" ends the name, so " (a)b)" gives "a"; " ()" is refused.
    if (close == npos || close == at + 2) return std::nullopt;
    return std::pair{text.substr(at + 2, close - at - 2), close + 1};
}

// The clock part at `at`: "H[:MM][ ]am|pm[ (Zone)]".
std::optional<ResetText> clockAt(std::string_view text, std::size_t at) {
    // With no digit at `at`, the loop does not run and nothing matches.
    const std::size_t available = digitsAt(text, at, 2);
    for (std::size_t hourLength = available; hourLength >= 1; --hourLength) {
        const std::size_t afterHour = at + hourLength;
        // Minutes need exactly two digits. "7:5pm" fails at the "7", and the scan in findResetText
        // then matches "5pm" further on.
        const bool hasMinutes = startsAt(text, afterHour, ":") && digitsAt(text, afterHour + 1, 2) == 2;
        for (const bool withMinutes : {true, false}) {
            if (withMinutes && !hasMinutes) continue;
            // The 3 covers the colon and the two minute digits.
            const std::size_t afterMinutes = withMinutes ? afterHour + 3 : afterHour;
            const std::size_t space = spaceAt(text, afterMinutes);
            for (const bool withSpace : {true, false}) {
                if (withSpace && space == 0) continue;
                // spaceAt gives a byte length, so a no-break space moves the marker by 2.
                const std::size_t marker = afterMinutes + (withSpace ? space : 0);
                const bool am = startsAt(text, marker, "am");
                if (!am && !startsAt(text, marker, "pm")) continue;
                ResetText found;
                found.hour = text.substr(at, hourLength);
                if (withMinutes) found.minute = text.substr(afterHour + 1, 2);
                found.pm = !am;
                // A missing or empty parenthesis leaves the zone unset, but the clock still
                // matches.
                if (const auto zone = parenthesisAt(text, marker + 2)) found.zone = zone->first;
                return found;
            }
        }
    }
    return std::nullopt;
}

// The dated form at `at`: "Mon D" followed by one or more of "," and " at", a space and the clock.
std::optional<ResetText> datedAt(std::string_view text, std::size_t at) {
    // This needs a capital, two lower-case ASCII letters and a space, as in "Mar 5". Whether the
    // three letters name a month is left to ClaudeLimits' monthNumber.
    if (at + 4 > text.size() || !isUpper(text[at]) || !isLower(text[at + 1]) || !isLower(text[at + 2]) ||
        text[at + 3] != ' ')
        return std::nullopt;
    const std::size_t dayLength = digitsAt(text, at + 4, 2);
    if (dayLength == 0) return std::nullopt;
    std::size_t next = at + 4 + dayLength;
    bool separated = false;
    // Any run of "," and " at" is accepted, so "Mar 5, at 3pm" and "Mar 5 at 3pm" both pass. "Mar
    // 5 3pm" has none, so only "3pm" is found later in the scan.
    for (;;) {
        if (startsAt(text, next, ",")) {
            next += 1;
        } else if (startsAt(text, next, " at")) {
            next += 3;
        } else {
            break;
        }
        separated = true;
    }
    // A space must follow the separators, so "Mar 5, at3pm" fails.
    if (!separated || !startsAt(text, next, " ")) return std::nullopt;
    auto found = clockAt(text, next + 1);
    if (!found) return std::nullopt;
    // The month and day are set only once the clock has matched.
    found->month = text.substr(at, 3);
    found->day = text.substr(at + 4, dayLength);
    return found;
}

}  // namespace

std::size_t spaceAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    const unsigned char b0 = byte(0);
    if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
    if (b0 == 0xC2 && left >= 2) return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;  // U+0085, U+00A0
    // Each remaining white space character is three bytes long in UTF-8.
    if (left < 3) return 0;
    const unsigned char b1 = byte(1), b2 = byte(2);
    if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80)                               // U+2000-200A, U+2028, U+2029, U+202F
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    if (b0 == 0xE2) return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
    if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    return 0;
}

std::optional<LimitLine> matchLimitLine(std::string_view line) {
    std::size_t at = 0;
    while (const std::size_t n = spaceAt(line, at)) at += n;
    const auto take = [&](std::string_view literal) {
        if (!startsAt(line, at, literal)) return false;
        at += literal.size();
        return true;
    };
    if (!take("Current ")) return std::nullopt;
    LimitLine found;
    if (take("session")) {
        found.window = "session";
    } else if (take("week")) {
        found.window = "week";
    } else {
        return std::nullopt;
    }
    // A parenthesis counts as the model only when ": " follows it, so "Current week (all models):
    // 3% used" keeps "all models", which family later drops.
    if (const auto model = parenthesisAt(line, at); model && startsAt(line, model->second, ": ")) {
        found.model = model->first;
        at = model->second;
    }
    if (!take(": ")) return std::nullopt;
    std::size_t end = at;
    while (end < line.size() && (isDigit(line[end]) || line[end] == '.')) ++end;
    if (end == at) return std::nullopt;
    found.percent = line.substr(at, end - at);
    at = end;
    if (!take("% used")) return std::nullopt;
    // Neither the skipped text nor the reset text may hold a line break.
    const auto rest = line.substr(at);
    if (rest.find_first_of("\r\n") != npos) return std::nullopt;
    const auto resets = rest.find("resets ");
    // The 7 is the length of "resets ". A line ending right after it has no reset text and is
    // refused.
    if (resets == npos || resets + 7 == rest.size()) return std::nullopt;
    found.reset = rest.substr(resets + 7);
    return found;
}

std::optional<ResetText> findResetText(std::string_view text) {
    // The leftmost match wins, and at one position the dated form comes first, so "Mar 5, 3pm"
    // keeps its date rather than matching "5" alone.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (auto found = datedAt(text, at)) return found;
        if (auto found = clockAt(text, at)) return found;
    }
    return std::nullopt;
}

}  // namespace corvale::claude_report
