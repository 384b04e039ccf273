#include "corvale/scan_context.h"

#include <cmath>
#include <limits>

namespace corvale {

std::int64_t wholeDays(Date date, Date now) {
    const double days = std::trunc((now - date) / 86400.0);
    // A date that is not a number never passes a threshold.
    if (std::isnan(days)) return std::numeric_limits<std::int64_t>::min();
    if (days >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (days <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(days);
}

}  // namespace corvale
