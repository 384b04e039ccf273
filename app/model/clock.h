#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvale/date.h"

class QObject;

namespace brindlecap {

// Time for the model: the wall-clock date, the continuous clock and timed wake-ups. Injected, so
// that tests drive every timed rule on fake time (see FakeClock in the tests' kit).
class Clock {
public:
    virtual ~Clock() = default;

    // The current date, seconds since 1970.
    virtual corvale::Date now() const = 0;
    // Seconds on the continuous clock: monotonic, and counting on while the machine sleeps.
    virtual double uptime() const = 0;
    // Calls `wake` on the calling (GUI) thread once `seconds` have passed on the continuous
    // clock; never when `context` is gone by then. Negative or non-finite seconds count as 0.
    virtual void after(double seconds, QObject* context, std::function<void()> wake) = 0;
    // The machine's time zone as a tz database name ("Europe/Paris"); empty when not known.
    virtual std::string zone() const { return {}; }
};

// The machine's clocks. Wake-ups are timerfds on CLOCK_BOOTTIME watched by the event loop, since
// the loop's own timers stop counting while the machine is suspended.
class SystemClock final : public Clock {
public:
    corvale::Date now() const override;
    double uptime() const override;
    void after(double seconds, QObject* context, std::function<void()> wake) override;
    // $TZ when it names a zone, else the zone /etc/localtime names; read anew on every call.
    std::string zone() const override;
};

}  // namespace brindlecap
