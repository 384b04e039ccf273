#pragma once

#include <cstdint>
#include <filesystem>

#include "corvale/date.h"
#include "corvale/in_use.h"
#include "corvale/models.h"

namespace corvale {

// The one input every scanner of a scan receives; a value that nothing changes during the scan.
struct ScanContext {
    std::filesystem::path home;
    ScanSettings settings;
    InUse inUse;
    Date now = 0;  // every age of the scan counts from here
};

// Whole days from `date` to `now`, truncated toward zero: a threshold of N days passes at exactly
// N days; a date a day or more after `now` gives a negative count.
std::int64_t wholeDays(Date date, Date now);

}  // namespace corvale
