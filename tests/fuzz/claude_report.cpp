// The Claude Code usage report: on ASCII text the hand-written matchers agree, group for group,
// with the two regular expressions they stand for; parsed limits and reset times lie where the
// calendar rules put them, whatever the text, the moment and the time zone.
#include <cmath>
#include <regex>

#include "corvale/claude_limits.h"
#include "fuzz_kit.h"
#include "usage/claude_report.h"

using fuzzkit::require;
using namespace corvale;

namespace {

// Groups: 1 is the window, 2 the optional model in parentheses, 3 the percentage's digits and
// points, and 4 everything after "resets ". Because ".*?" is lazy, the first "resets " on the line
// wins.
const std::regex limitLine(R"(^\s*Current (session|week)(?: \(([^)]+)\))?: ([0-9.]+)% used.*?resets (.+)$)");
// Groups: 1 and 2 are the month abbreviation and day, present only together; 3 is the hour, 4 the
// optional minutes, 5 am or pm, and 6 an optional zone in parentheses. "(?:,| at)+ " accepts both
// "Jan 5, 3pm" and "Jan 5 at 3pm".
const std::regex resetText(
    R"((?:([A-Z][a-z]{2}) ([0-9]{1,2})(?:,| at)+ )?([0-9]{1,2})(?::([0-9]{2}))?\s?(am|pm)(?: \(([^)]+)\))?)");

// A group agrees with a part when it matched exactly when the part is present and, if so, has the
// same text. An unmatched group and an absent part agree.
bool same(const std::ssub_match& group, std::optional<std::string_view> part) {
    return group.matched == part.has_value() && (!part || group.str() == *part);
}

void agreeWithTheExpressions(const std::string& text) {
    std::smatch m;
    const auto line = claude_report::matchLimitLine(text);
    require(std::regex_search(text, m, limitLine) == line.has_value(), "a limit line matches as the expression does");
    if (line) {
        require(same(m[1], line->window) && same(m[2], line->model) && same(m[3], line->percent) &&
                    same(m[4], line->reset),
                "a limit line's groups are the expression's");
    }
    const auto reset = claude_report::findResetText(text);
    require(std::regex_search(text, m, resetText) == reset.has_value(), "a reset text matches as the expression does");
    if (reset) {
        // A day is expected only with a month because both sit in one optional group. am/pm is
        // always matched, so it is compared directly.
        require(same(m[1], reset->month) && same(m[2], reset->month ? std::optional(reset->day) : std::nullopt) &&
                    same(m[3], reset->hour) && same(m[4], reset->minute) && m[5].str() == (reset->pm ? "pm" : "am") &&
                    same(m[6], reset->zone),
                "a reset text's groups are the expression's");
    }
}

const date::time_zone* zoneAt(std::size_t i) {
    static const char* const names[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                                        "Pacific/Chatham", "Asia/Kathmandu"};
    // The index wraps modulo the six names, so any byte picks a zone. Some of these zones have
    // offsets that are not whole hours.
    return date::locate_zone(names[i % std::size(names)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // now is a whole number of seconds between 0 and 4e9.
    const Date now = std::floor(in.ConsumeFloatingPointInRange<double>(0, 4e9));
    const date::time_zone* zone = zoneAt(in.ConsumeIntegral<std::uint8_t>());
    const std::string text = in.ConsumeRemainingBytesAsString();

    // The expressions recurse per character in libstdc++: short ASCII lines only.
    if (text.size() <= 256) {
        std::string ascii = text;
        // Masking the top bit turns every byte into ASCII. Lines that contain a newline are then
        // skipped.
        for (char& c : ascii) c = static_cast<char>(c & 0x7F);
        if (ascii.find('\n') == std::string::npos) agreeWithTheExpressions(ascii);
    }

    constexpr double day = 86400, rounding = 300;
    // The parser gets the raw text: unmasked, of any length and possibly multi-line.
    for (const Limit& limit : ClaudeLimits::parse(text, now, zone)) {
        require(limit.tool == Tool::claude && std::isfinite(limit.used) && limit.used >= 0, "a percentage is a number");
        require(std::fmod(limit.resetsAt, rounding) == 0, "resets fall on five minutes");
        // The lower bound allows a day back plus one five-minute step.
        require(limit.resetsAt >= now - day - rounding && limit.resetsAt <= now + 2 * 366 * day,
                "resets lie between a day ago and the next year");
        require(!limit.model || limit.used > 0, "a model's limit is listed once used");
    }
    if (const auto reset = ClaudeLimits::resetDate(text, now, zone)) {
        const auto found = claude_report::findResetText(text);
        require(found.has_value(), "a reset date comes from a reset text");
        if (found->month) {
            require(*reset >= now - day && *reset <= now + 2 * 366 * day, "a dated reset is within a year or so");
        } else {
            // A reset without a date must fall strictly after now and no more than two days ahead.
            require(*reset > now && *reset <= now + 2 * day, "a time of day is the next time the clock shows it");
        }
    }
    return 0;
}
