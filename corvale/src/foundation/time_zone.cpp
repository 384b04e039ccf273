/*
 * Finds the local time zone and maps a wall-clock time to the instants that show it.
 */
#include "corvale/time_zone.h"

#include <cstdlib>
#include <string_view>

namespace corvale {
namespace {

Date toDate(date::sys_seconds moment) { return static_cast<Date>(moment.time_since_epoch().count()); }

}  // namespace

const date::time_zone* localZone() noexcept {
    try {
        if (const char* tz = std::getenv("TZ"); tz && *tz) {
            std::string_view name(tz);
            // A TZ value may begin with ':', which is dropped before the lookup.
            if (name.front() == ':') name.remove_prefix(1);
            try {
                return date::locate_zone(name);
            } catch (const std::exception&) {
                // not a zone name (a POSIX rule or a file path): the machine's zone below
            }
        }
        return date::current_zone();
    } catch (const std::exception&) {
    }
    // If neither TZ nor the machine's zone can be found, UTC is used. The function returns nullptr
    // only if even that lookup throws.
    try {
        return date::locate_zone("UTC");
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::vector<Date> momentsShowing(const date::time_zone& zone, date::local_seconds local) {
    const auto info = zone.get_info(local);
    const auto at = [&](std::chrono::seconds offset) {
        return toDate(date::sys_seconds{local.time_since_epoch() - offset});
    };
    switch (info.result) {
    case date::local_info::nonexistent:
        // A time inside a gap is given the instant the gap begins, which is the end of the period
        // before it.
        return {toDate(info.first.end)};
    case date::local_info::ambiguous:
        // The earlier instant comes first: at 01:30 while +2 h changes to +1 h, this gives 23:30
        // and then 00:30 UTC.
        return {at(info.first.offset), at(info.second.offset)};
    default:
        return {at(info.first.offset)};
    }
}

}  // namespace corvale
