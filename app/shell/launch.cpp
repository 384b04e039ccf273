/*
 * Handles what must happen around startup: it finds the process a new copy replaces, waits for
 * that process to end, forces the X11 platform, and checks that an X display answers.
 * `replacedProcess` gives the pid that `waitForExit` then watches through a pidfd.
 * `missingDisplay` reads Qt's own `-platform` and `-display` arguments, falls back on the
 * environment, and probes the display with one xcb connection.
 */
#include "shell/launch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCommandLineParser>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace brindlecap::Launch {

std::optional<pid_t> replacedProcess(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Waits for process PID to end first."),
                                     QStringLiteral("PID"));
    parser.addOption(replace);
    // An argument list that fails to parse gives none, the same as one without `--replace`.
    if (!parser.parse(arguments) || !parser.isSet(replace)) return std::nullopt;
    bool number = false;
    const qlonglong pid = parser.value(replace).toLongLong(&number);
    // Waiting on its own pid would use up the whole limit, so this process is refused along with
    // non-numbers, 1 and below, and values past pid_t's range.
    if (!number || pid <= 1 || pid > INT32_MAX || pid == ::getpid()) return std::nullopt;
    return pid_t(pid);
}

bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means no such process, which counts as already ended; any other failure to open the
    // pidfd reports false.
    if (descriptor < 0) return errno == ESRCH;
    pollfd watch{descriptor, POLLIN, 0};
    int ready;
    // Restarts the poll when a signal interrupts it; each restart waits the full limit again.
    do {
        ready = ::poll(&watch, 1, int(limit.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(descriptor);
    // A pidfd turns readable when its process exits; 0 (time out) and other poll errors both give
    // false.
    return ready > 0;
}

void useX11() {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

namespace {

// The value of Qt's option `name` ("-display" or "-platform", also spelled with two dashes): the
// last one given, else `fallback`.
const char* qtOption(int argc, const char* const* argv, std::string_view name,
                     const char* fallback) {
    // `i + 1 < argc` leaves out an option in the last place, which has no value after it.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--")) argument.remove_prefix(1);
        // Skips past the value so it is not read as an option; a later match overwrites, e.g.
        // `--display :1 -display :2` gives ":2".
        if (argument == name) fallback = argv[++i];
    }
    return fallback;
}

// Whether the X server of `display` accepts a connection from us.
bool answers(const char* display) {
    // xcb_connect hands back a connection object even on failure, so the error is read from it and
    // it is always disconnected.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

}  // namespace

std::optional<std::string> missingDisplay(int argc, const char* const* argv) {
    const char* platform = qtOption(argc, argv, "-platform", std::getenv("QT_QPA_PLATFORM"));
    // A prefix match, so any platform name beginning with "xcb" is checked and every other one
    // gives none.
    if (!platform || std::strncmp(platform, "xcb", 3) != 0) return std::nullopt;
    const char* display = qtOption(argc, argv, "-display", std::getenv("DISPLAY"));
    // An empty DISPLAY or `-display ""` is treated as unset.
    if (!display || !*display)
        return "Brindlecap needs an X11 display and DISPLAY is not set "
               "(under Wayland it runs through XWayland; headless, through xvfb-run).";
    if (answers(display)) return std::nullopt;
    return "Brindlecap can't reach the X display " + std::string(display) + ".";
}

}  // namespace brindlecap::Launch
