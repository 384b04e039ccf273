#include "shell/launch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brindlecap::Launch {

std::optional<pid_t> replacedProcess(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Waits for process PID to end first."),
                                     QStringLiteral("PID"));
    parser.addOption(replace);
    if (!parser.parse(arguments) || !parser.isSet(replace)) return std::nullopt;
    bool number = false;
    const qlonglong pid = parser.value(replace).toLongLong(&number);
    if (!number || pid <= 1 || pid > INT32_MAX || pid == ::getpid()) return std::nullopt;
    return pid_t(pid);
}

bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) return errno == ESRCH;
    pollfd watch{descriptor, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, int(limit.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(descriptor);
    return ready > 0;
}

void preferX11() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (!chosen || !*chosen) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::optional<const char*> missingDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strncmp(platform, "xcb", 3) != 0) return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return std::nullopt;
    return "Brindlecap needs an X11 display and DISPLAY is not set "
           "(under Wayland it runs through XWayland; headless, through xvfb-run).";
}

}  // namespace brindlecap::Launch
