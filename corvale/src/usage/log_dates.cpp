// ISO 8601 date and time as the agents write it: "2025-06-01T12:34:56.789Z".
#include <cstdint>

#include "corvale/spending_log.h"

namespace corvale {
namespace {

// Reads exactly `count` digits at `at`, moving past them.
bool digits(std::string_view text, std::size_t& at, int count, int& value) {
    if (at + static_cast<std::size_t>(count) > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool separator(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<Date> SpendingLog::date(std::string_view text) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, at, 4, year) || !separator(text, at, '-') || !digits(text, at, 2, month) ||
        !separator(text, at, '-') || !digits(text, at, 2, day) || !separator(text, at, 'T') ||
        !digits(text, at, 2, hour) || !separator(text, at, ':') || !digits(text, at, 2, minute) ||
        !separator(text, at, ':') || !digits(text, at, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        const std::size_t start = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) fraction += (text[at] - '0') * scale;
        if (at == start) return std::nullopt;
    }
    int offset = 0;  // seconds east of UTC
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '+' ? 1 : -1;
        int hours = 0, minutes = 0;
        if (!digits(text, at, 2, hours)) return std::nullopt;
        separator(text, at, ':');
        if (!digits(text, at, 2, minutes) || hours > 23 || minutes > 59) return std::nullopt;
        offset = sign * (hours * 3600 + minutes * 60);
    }
    if (at != text.size()) return std::nullopt;
    const std::int64_t whole = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return static_cast<Date>(whole) + fraction;
}

}  // namespace corvale
