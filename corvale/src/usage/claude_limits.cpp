/*
 * Runs the `claude` command's `/usage` report as JSON, with hooks off, no tools allowed and no
 * session kept, and hands its string member "result" to parse. parse splits the report into lines
 * and keeps each one that claude_report::matchLimitLine accepts and whose reset text resetDate
 * turns into a moment. resetDate uses the zone named in parentheses, else the given one. It
 * resolves a bare clock time to its next showing after now, and a dated one to that day this year
 * or next. Reset moments are then rounded to multiples of `rounding` seconds.
 */
#include "corvale/claude_limits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "corvale/paths.h"
#include "corvale/shell.h"
#include "corvale/split.h"
#include "usage/claude_report.h"

namespace corvale::ClaudeLimits {
namespace {

// This is passed to Shell::run as the command's time limit.
constexpr double timeout = 60;
// Reset moments are rounded to multiples of this many seconds: 140 seconds past a five-minute mark
// rounds down, and 160 past rounds up.
constexpr double rounding = 300;

// The whole text as a number, or none.
template <typename Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text is refused as well as a failed parse, so "12am" read as unsigned gives none
    // rather than 12.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<unsigned> monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return std::nullopt;
    // The result is one-based ("Jan" gives 1, "Dec" 12), and the match is case-sensitive.
    return static_cast<unsigned>(found - names.begin() + 1);
}

// The zone named in the text when the tz database knows it, else the given one.
const date::time_zone* zoneNamed(std::optional<std::string_view> name, const date::time_zone* fallback) {
    if (!name) return fallback;
    try {
        // locate_zone throws for a name the database lacks, which then falls back.
        return date::locate_zone(*name);
    } catch (const std::exception&) {
        return fallback;
    }
}

date::local_seconds localNow(const date::time_zone& zone, Date now) {
    // now is floored to whole seconds, so 100.9 and 100.0 show the same local time.
    return zone.to_local(date::sys_seconds{std::chrono::seconds{static_cast<std::int64_t>(std::floor(now))}});
}

// The given day of the year of now, or of the next year when that lies more than a day ago.
std::optional<Date> onDay(const date::time_zone& zone, Date now, date::month month, date::day day,
                          std::chrono::minutes clock) {
    const date::year year = date::year_month_day{date::floor<date::days>(localNow(zone, now))}.year();
    // With now on 20 Dec and the text "Jan 3", this year's Jan 3 lies more than a day ago, so next
    // year's is taken. A moment up to a day past still counts as this year's.
    for (const date::year y : {year, year + date::years{1}}) {
        const date::year_month_day ymd{y, month, day};
        // An impossible date such as "Feb 30" gives none at once, without trying next year.
        if (!ymd.ok()) return std::nullopt;
        const Date moment = momentsShowing(zone, date::local_days{ymd} + clock).front();
        if (moment >= now - 86400) return moment;
    }
    return std::nullopt;
}

// The first moment after now at which the zone's clock shows the time of day.
std::optional<Date> nextShowing(const date::time_zone& zone, Date now, std::chrono::minutes clock) {
    const auto today = date::floor<date::days>(localNow(zone, now));
    // The search covers today and the three days after it, so a clock time that the zone skips on
    // one day is still found on a later one.
    for (int ahead = 0; ahead < 4; ++ahead) {
        for (const Date moment : momentsShowing(zone, today + date::days{ahead} + clock))
            if (moment > now) return moment;
    }
    return std::nullopt;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    // Only ASCII capitals change; the bytes of other UTF-8 characters pass through as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return lower;
}

// The model family a limit's label names, as written ("Sonnet only" names "Sonnet"); none for a
// label of all models. "only" and "all models" are words of the label, not of the name.
std::optional<std::string> family(std::string_view label) {
    std::string name;
    for (const auto word : splitNonEmpty(label, ' ')) {
        if (lowered(word) == "only") continue;
        if (!name.empty()) name += ' ';
        name += word;
    }
    // "Sonnet only" gives "Sonnet". "All models" and a label of just "only" give none.
    if (name.empty() || lowered(name) == "all models") return std::nullopt;
    return name;
}

std::optional<Limit> limitOf(std::string_view line, Date now, const date::time_zone* zone) {
    const auto match = claude_report::matchLimitLine(line);
    if (!match) return std::nullopt;
    const auto used = number<double>(match->percent);
    if (!used) return std::nullopt;
    const auto reset = resetDate(match->reset, now, zone);
    if (!reset) return std::nullopt;
    std::optional<std::string> model;
    if (match->model) {
        model = family(*match->model);
        if (model && *used == 0) return std::nullopt;  // a model's limit that nothing has used yet
    }
    // Any window other than "session" is taken as a week; matchLimitLine yields only "session" or
    // "week".
    const auto window = match->window == "session" ? Limit::Window::fiveHours : Limit::Window::week;
    return Limit{Tool::claude, window, std::move(model), *used, std::round(*reset / rounding) * rounding};
}

}  // namespace

std::optional<std::vector<Limit>> read(Date now, const date::time_zone* zone) {
    const auto folder = appDataFolder();
    std::error_code ignored;
    // The command runs in this folder, so the folder is created first. A failure here is ignored
    // and shows up only if the run itself fails.
    std::filesystem::create_directories(folder, ignored);
    const auto result = Shell::run("claude",
                                   {"-p", "/usage", "--output-format", "json", "--strict-mcp-config",
                                    "--allowed-tools", "", "--no-session-persistence", "--settings",
                                    R"({"disableAllHooks":true})"},
                                   timeout, folder);
    if (!result.ok()) return std::nullopt;
    // With no callback and exceptions off, bad JSON gives a discarded value instead of a throw.
    const auto json = nlohmann::json::parse(result.stdout, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto report = json.find("result");
    if (report == json.end() || !report->is_string()) return std::nullopt;
    return parse(report->get_ref<const std::string&>(), now, zone);
}

std::vector<Limit> parse(std::string_view report, Date now, const date::time_zone* zone) {
    std::vector<Limit> limits;
    while (!report.empty()) {
        // Without a newline, find gives npos, so the last line runs to the end.
        const auto end = std::min(report.find('\n'), report.size());
        auto line = report.substr(0, end);
        // This drops the line and its break; min keeps the final line from stepping past the end.
        report.remove_prefix(std::min(end + 1, report.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);  // a CRLF line ending
        if (line.empty()) continue;
        if (auto limit = limitOf(line, now, zone)) limits.push_back(std::move(*limit));
    }
    return limits;
}

std::optional<Date> resetDate(std::string_view text, Date now, const date::time_zone* zone) {
    const auto match = claude_report::findResetText(text);
    if (!match) return std::nullopt;
    zone = zoneNamed(match->zone, zone);
    if (!zone || !(std::abs(now) < 1e11)) return std::nullopt;  // beyond the calendar's years
    const auto hour = number<unsigned>(match->hour);
    if (!hour) return std::nullopt;
    const unsigned minute = match->minute ? number<unsigned>(*match->minute).value_or(0) : 0;
    if (minute >= 60) return std::nullopt;
    // The 12-hour clock becomes a 24-hour one: "12am" gives 0:00, "12pm" 12:00 and "3pm" 15:00.
    const std::chrono::minutes clock = std::chrono::hours{*hour % 12 + (match->pm ? 12 : 0)} +
                                       std::chrono::minutes{minute};
    try {
        // Text without a month names only a time of day, which is taken at its next showing after
        // now.
        if (!match->month) return nextShowing(*zone, now, clock);
        const auto month = monthNumber(*match->month);
        const auto day = number<unsigned>(match->day);
        if (!month || !day) return std::nullopt;
        // A day of up to two digits reaches here, and onDay's ok() check refuses one such as 45.
        return onDay(*zone, now, date::month{*month}, date::day{*day}, clock);
    } catch (const std::exception&) {
        return std::nullopt;  // the zone's rules could not be read
    }
}

}  // namespace corvale::ClaudeLimits
