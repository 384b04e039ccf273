// Dates as the agents write them: "2025-06-01T12:34:56.789Z"; a missing zone means UTC.
#include "corvale/iso8601.h"
#include "corvale/spending_log.h"

namespace corvale {

std::optional<Date> SpendingLog::date(std::string_view text) { return parseISO8601(text, true, false); }

}  // namespace corvale
