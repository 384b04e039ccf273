/*
 * Converts between Date seconds and UTC text of the form YYYY-MM-DDThh:mm:ssZ. Parsing reads
 * fixed-width digit fields, an optional fraction and an optional Z or ±hh[:]mm zone. It refuses
 * trailing text and impossible dates or times, and returns seconds since the epoch in UTC.
 */
#include "corvale/iso8601.h"

#include <charconv>
#include <cmath>

#include <date/date.h>
#include <fmt/format.h>

namespace corvale {
namespace {

// Reads exactly `width` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t width, int& value) {
    // Exactly `width` digits, no sign or space, so "2024-1-05" fails at the month.
    if (pos + width > s.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::string formatISO8601(Date date) {
    using namespace std::chrono;
    // Floors rather than truncates, so a time before the epoch rounds down: -0.5 becomes -1 and
    // prints 1969-12-31T23:59:59Z.
    const auto seconds = sys_seconds(std::chrono::seconds(static_cast<long long>(std::floor(date))));
    const auto day = floor<days>(seconds);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss time{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

std::optional<Date> parseISO8601(std::string_view s, bool fraction, bool zoneRequired) {
    std::size_t pos = 0;
    int year, month, day, hour, minute, second;
    if (!digits(s, pos, 4, year) || !expect(s, pos, '-') || !digits(s, pos, 2, month) || !expect(s, pos, '-') ||
        !digits(s, pos, 2, day) || !expect(s, pos, 'T') || !digits(s, pos, 2, hour) || !expect(s, pos, ':') ||
        !digits(s, pos, 2, minute) || !expect(s, pos, ':') || !digits(s, pos, 2, second)) {
        return std::nullopt;
    }
    double part = 0;
    // Without `fraction`, a "." after the seconds is left unread and the trailing-text check
    // refuses it. A dot with no digits after it is refused.
    if (fraction && pos < s.size() && s[pos] == '.') {
        const std::size_t start = ++pos;
        double scale = 0.1;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            part += (s[pos++] - '0') * scale;
            scale /= 10;
        }
        if (pos == start) return std::nullopt;
    }
    int offset = 0;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos++] == '-' ? -1 : 1;
        int oh, om;
        if (!digits(s, pos, 2, oh)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (!digits(s, pos, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // The offset is subtracted below, so "2000-01-01T01:00:00+01:00" and "+0100" both give the
        // value of "2000-01-01T00:00:00Z".
        offset = sign * (oh * 3600 + om * 60);
    } else if (zoneRequired) {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    const date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                                   date::day(static_cast<unsigned>(day))};
    // ymd.ok() refuses days a month lacks, such as 02-30, and a leap second of 60 is refused too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const auto days = date::sys_days(ymd).time_since_epoch().count();
    return static_cast<double>(days) * 86400 + hour * 3600 + minute * 60 + second - offset + part;
}

std::optional<Date> parseStoredISO8601(std::string_view text) {
    const auto date = parseISO8601(text);
    // Kept only when formatting the value and parsing it back gives the same value, so text whose
    // value formatting would change is refused.
    if (!date || parseISO8601(formatISO8601(*date)) != date) return std::nullopt;
    return date;
}

}  // namespace corvale
