#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "corvale/date.h"
#include "corvale/limits.h"
#include "corvale/time_zone.h"

namespace corvale::ClaudeLimits {

// Runs Claude Code's usage command in the application data folder (up to 60 s) and parses its
// report. None when the tool is missing, fails, runs past its time-out or does not answer with a
// JSON object whose "result" is a text. Blocks; safe from any thread.
std::optional<std::vector<Limit>> read(Date now, const date::time_zone* zone = localZone());

// The limits of the report's "Current session|week" lines, in line order; lines that do not
// parse are skipped. Reset times are rounded to the nearest 300 s.
std::vector<Limit> parse(std::string_view report, Date now, const date::time_zone* zone = localZone());

// The reset time that a limit line's text after "resets " names ("3pm", "Jan 5 at 3:05pm
// (Europe/Berlin)"), in the named zone or else `zone`; none when it names none or `zone` is null.
std::optional<Date> resetDate(std::string_view text, Date now, const date::time_zone* zone = localZone());

}  // namespace corvale::ClaudeLimits
