#include "model/clock.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "corvale/time_zone.h"

namespace brindlecap {

namespace {

// Longest single wait; a longer one would only overflow the timespec.
constexpr double longestWait = 1e9;

double clamped(double seconds) {
    if (!std::isfinite(seconds)) return seconds > 0 ? longestWait : 0;
    return std::clamp(seconds, 0.0, longestWait);
}

// One wake-up on CLOCK_BOOTTIME: owns its timerfd and ends itself once it fired. A child of the
// context, so a context that goes first takes the wake-up with it.
class BootTimer final : public QObject {
public:
    BootTimer(int fd, QObject* context, std::function<void()> wake)
        : QObject(context),
          fd_(fd),
          notifier_(fd, QSocketNotifier::Read, this),
          wake_(std::move(wake)) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { fire(); });
    }
    ~BootTimer() override { ::close(fd_); }

private:
    void fire() {
        std::uint64_t expirations = 0;
        if (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return;
        notifier_.setEnabled(false);
        auto wake = std::move(wake_);
        deleteLater();
        if (wake) wake();
    }

    int fd_;
    QSocketNotifier notifier_;
    std::function<void()> wake_;
};

}  // namespace

corvale::Date SystemClock::now() const {
    return corvale::currentDate();
}

std::string SystemClock::zone() const {
    const date::time_zone* zone = corvale::localZone();
    return zone ? std::string(zone->name()) : std::string();
}

double SystemClock::uptime() const {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void SystemClock::after(double seconds, QObject* context, std::function<void()> wake) {
    seconds = clamped(seconds);
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        // No boot-time timer here: the loop's own clock is the next best thing.
        const auto ms = static_cast<int>(std::min(seconds * 1000, 2e9));
        if (context)
            QTimer::singleShot(ms, context, std::move(wake));
        else
            QTimer::singleShot(ms, std::move(wake));
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double whole = std::floor(seconds);
    itimerspec when{};
    when.it_value.tv_sec = now.tv_sec + static_cast<time_t>(whole);
    when.it_value.tv_nsec = now.tv_nsec + static_cast<long>((seconds - whole) * 1e9);
    if (when.it_value.tv_nsec >= 1'000'000'000) {
        ++when.it_value.tv_sec;
        when.it_value.tv_nsec -= 1'000'000'000;
    }
    // A zero value would disarm the timer; an instant already past fires at once.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
    new BootTimer(fd, context, std::move(wake));
}

}  // namespace brindlecap
