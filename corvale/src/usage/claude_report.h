#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Matchers for the lines of the Claude Code usage report. They work on the UTF-8 bytes, take the
// leftmost match and, where a pattern could match in more than one way, the way a backtracking
// matcher prefers (longer digit runs, optional parts present). White space means Unicode white
// space, so a no-break space before "pm" counts.
namespace corvale::claude_report {

// The byte length of the white space character at `at`, or 0.
std::size_t spaceAt(std::string_view text, std::size_t at);

// "Current session|week[ (model)]: N% used ... resets TEXT"
struct LimitLine {
    std::string_view window;  // "session" or "week"
    std::optional<std::string_view> model;
    std::string_view percent;  // digits and points
    std::string_view reset;    // everything after the first "resets "
};
std::optional<LimitLine> matchLimitLine(std::string_view line);

// "[Mon D[,| at]+ ]H[:MM][ ]am|pm[ (Zone/Name)]", searched anywhere in the text.
struct ResetText {
    std::optional<std::string_view> month;  // three letters, the first a capital
    std::string_view day;                   // set with the month
    std::string_view hour;
    std::optional<std::string_view> minute;
    bool pm = false;
    std::optional<std::string_view> zone;
};
std::optional<ResetText> findResetText(std::string_view text);

}  // namespace corvale::claude_report
