#pragma once

#include <optional>
#include <string_view>

#include "corvale/date.h"

namespace corvale {

// An internet date-time in whole seconds with a zone designator, as tools print them:
// "2024-05-01T12:34:56Z", "2024-05-01T14:34:56+02:00" or "...+0200". None for anything else
// (fractions, missing zone, impossible dates, trailing text).
std::optional<Date> parseInternetDate(std::string_view text);

}  // namespace corvale
