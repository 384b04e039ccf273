#pragma once

namespace corvale {

// Seconds since 1970 (UTC). A double, since system_clock's nanoseconds overflow on far run-out
// times.
using Date = double;

// The current date.
Date currentDate();

}  // namespace corvale
