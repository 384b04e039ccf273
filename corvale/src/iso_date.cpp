/*
 * Parses a date-time of the form YYYY-MM-DDThh:mm:ss followed by Z or a signed hh:mm offset into
 * seconds since the Unix epoch. digits and literal advance one shared cursor through the text, and
 * zoneOffset must consume the rest.
 */
#include "corvale/iso_date.h"

#include <chrono>

namespace corvale {
namespace {

// Reads `count` digits at `at` and advances past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
    // Too few characters left fails before any digit is read, leaving at unchanged.
    if (text.size() < at + count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool literal(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// Seconds east of UTC, with the designator consuming the rest of the text.
std::optional<int> zoneOffset(std::string_view text, std::size_t at) {
    if (at >= text.size()) return std::nullopt;
    const char sign = text[at++];
    if (sign == 'Z') return at == text.size() ? std::optional(0) : std::nullopt;
    if (sign != '+' && sign != '-') return std::nullopt;
    const auto hours = digits(text, at, 2);
    // The colon is optional, so "+05:30" and "+0530" both give 19800.
    literal(text, at, ':');
    const auto minutes = digits(text, at, 2);
    // Hours above 23 or minutes above 59 fail, as does any text left after the offset.
    if (!hours || !minutes || at != text.size() || *hours > 23 || *minutes > 59)
        return std::nullopt;
    const int offset = *hours * 3600 + *minutes * 60;
    return sign == '+' ? offset : -offset;
}

}  // namespace

std::optional<Date> parseInternetDate(std::string_view text) {
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !literal(text, at, '-')) return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !literal(text, at, '-')) return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !literal(text, at, 'T')) return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ':')) return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !literal(text, at, ':')) return std::nullopt;
    const auto second = digits(text, at, 2);
    // Seconds are followed directly by the zone, so fractional seconds are rejected; a second of
    // 60 fails too.
    const auto offset = zoneOffset(text, at);
    if (!second || !offset || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year),
                              std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // ok() rejects a day the month lacks, such as day 30 of month 02.
    if (!date.ok()) return std::nullopt;
    const auto days = sys_days(date).time_since_epoch().count();
    // Subtracting the offset turns local fields into UTC: 10:00:00 at +05:30 becomes 04:30, that
    // is 16200 seconds into the day.
    return static_cast<Date>(days) * 86400.0 + *hour * 3600 + *minute * 60 + *second - *offset;
}

}  // namespace corvale
