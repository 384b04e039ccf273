#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvale/date.h"

namespace corvale {

// "2026-03-01T12:00:00Z": UTC, whole seconds (a fraction is dropped).
std::string formatISO8601(Date date);

// An internet date-time: "YYYY-MM-DDTHH:MM:SS", an optional fraction when `fraction` is true,
// then "Z" or a numeric offset ("+HH:MM", "-HH:MM", "+HHMM"); with `zoneRequired` false a
// missing zone means UTC. None for anything else (impossible dates, trailing text).
std::optional<Date> parseISO8601(std::string_view text, bool fraction = false, bool zoneRequired = true);

// A date of a file that is read and written back: parsed as above, and none unless
// `formatISO8601` writes it back to the same instant (so not for a UTC year outside 0000-9999).
std::optional<Date> parseStoredISO8601(std::string_view text);

}  // namespace corvale
