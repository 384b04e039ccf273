#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// "2025-06-01T12:34:56.789Z": a moment given in seconds since 1970, in UTC, as the agents' logs
// write it.
inline std::string isoTime(double seconds) {
    const auto whole = static_cast<std::time_t>(seconds);
    const int millis = static_cast<int>((seconds - static_cast<double>(whole)) * 1000);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}
