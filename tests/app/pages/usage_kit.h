#pragma once
// Shared by the pages' tests: pinned wording, forecasts made in one line, and texts with ICU's
// narrow no-break space before am/pm.
#include <QString>

#include "corvale/limits.h"
#include "model/wording.h"

namespace usagetest {

using corvale::Date;
using corvale::Forecast;
using corvale::Limit;
using corvale::Tool;
using Window = corvale::Limit::Window;

constexpr double minute = 60, hour = 3600, day = 86400;

// Monday 2 June 2025, 14:20 in New York (18:20 UTC).
constexpr Date monday1420 = 1748888400;

// United States English in New York for the test's lifetime.
struct Pinned {
    Pinned() { brindlecap::Wording::useLocale("en_US", "America/New_York"); }
};

// "3:05_PM" with the narrow no-break space ICU puts before the marker.
inline QString us(const char16_t* text) {
    return QString::fromUtf16(text).replace(u'_', QChar(0x202F));
}

inline Limit limit(Tool tool, Window window, double used, Date resetsAt,
                   std::optional<std::string> model = std::nullopt) {
    Limit out;
    out.tool = tool;
    out.window = window;
    out.model = std::move(model);
    out.used = used;
    out.resetsAt = resetsAt;
    return out;
}

// A forecast at `rate` points an hour, made at `now`.
inline Forecast forecast(Tool tool, Window window, double used, Date resetsAt, double rate,
                         Date now = monday1420) {
    return Forecast(limit(tool, window, used, resetsAt), rate, now);
}

}  // namespace usagetest
