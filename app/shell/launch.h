#pragma once

#include <sys/types.h>

#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

namespace brindlecap::Launch {

// The longest a new copy waits for the copy it replaces to end.
inline constexpr std::chrono::milliseconds replaceWait{5000};

// The process named by `--replace PID`, none without the option. A value that is no process id
// (not a number, 1 or below, this process) gives none too.
std::optional<pid_t> replacedProcess(const QStringList& arguments);

// Waits until the process has ended, at most `limit`. True when it ended or was gone already.
// Watches it through a pidfd, so a reused process id is never mistaken for it.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit);

// Sets QT_QPA_PLATFORM to xcb whatever it said: the global shortcut and the panel's window rules
// need X11, and a Wayland session serves them through XWayland (a session that sets the variable to
// wayland for every program would make the island an ordinary tiled window).
void useX11();

// Why the application cannot start on X11, as one sentence: no display is named, or the one named
// does not answer (asked by connecting to it once). None when it can, and on any other platform.
// The platform and the display are Qt's: `-platform NAME` and `-display NAME` among `argv`, else
// QT_QPA_PLATFORM and DISPLAY.
std::optional<std::string> missingDisplay(int argc, const char* const* argv);

}  // namespace brindlecap::Launch
