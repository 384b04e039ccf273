#pragma once

#include <vector>

#include <date/tz.h>

#include "corvale/date.h"

namespace corvale {

// The system's time zone: $TZ when it names a zone of the tz database, else the machine's zone,
// else UTC. Null only when no tz database can be read.
const date::time_zone* localZone() noexcept;

// The moments at which `zone`'s clock shows `local`: one; two in an hour that is repeated (the
// earlier first); in an hour that is skipped, the end of the gap (the next time that exists).
std::vector<Date> momentsShowing(const date::time_zone& zone, date::local_seconds local);

}  // namespace corvale
