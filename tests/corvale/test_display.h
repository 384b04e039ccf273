#pragma once

// An X server of the test's own, and a program with a window on it, for the rules on display
// clients.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "kit/temp_dir.h"

namespace testkit {

// Xvfb on a display number no one uses; `reason()` says why there is none when it cannot start.
class TestDisplay {
public:
    TestDisplay() {
        if (!std::filesystem::exists(xvfb)) {
            reason_ = "Xvfb is not installed";
            return;
        }
        for (int tries = 0, number = 70 + ::getpid() % 400; tries < 20 && !server_; ++tries, ++number) {
            if (std::filesystem::exists(lockOf(number)) || std::filesystem::exists(socketOf(number))) continue;
            server_.emplace(std::vector<std::string>{xvfb, ":" + std::to_string(number), "-nolisten", "tcp",
                                                     "-screen", "0", "64x64x8"});
            number_ = number;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (server_->running() && !std::filesystem::exists(socketOf(number)) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!server_->running() || !std::filesystem::exists(socketOf(number))) server_.reset();
        }
        if (!server_) reason_ = "no Xvfb could start";
    }
    ~TestDisplay() {
        if (!server_) return;
        ::kill(server_->pid(), SIGTERM);  // it removes its lock and socket
        server_->waitForExit(5);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool isUp() const { return server_.has_value(); }
    const std::string& reason() const { return reason_; }
    std::string name() const { return ":" + std::to_string(number_); }
    pid_t pid() const { return server_ ? server_->pid() : -1; }

private:
    static constexpr const char* xvfb = "/usr/bin/Xvfb";
    static std::filesystem::path lockOf(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }
    static std::filesystem::path socketOf(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

    std::optional<TestChild> server_;
    int number_ = 0;
    std::string reason_;
};

// A program with a window, as IDLE is: `python3 -m guiapp` connects to the display and listens on
// a loopback port, then starts a shell of its own (a python3 -c subprocess) that serves on another
// port, as a user's server started from IDLE's shell does. `ports()` gives both, its own first.
class WindowedApp {
public:
    WindowedApp(const TempDir& dir, const TestDisplay& display)
        : portFile_(dir / "app-ports"),
          app_({"/usr/bin/python3", "-m", "guiapp", portFile_.string()},
               {"PATH=/usr/bin:/bin", "TERM=xterm", "DISPLAY=" + display.name()},
               dir.file("guiapp.py", program).parent_path()) {}

    const TestChild& app() const { return app_; }
    // Its own port and its shell's; empty after 20 s without them.
    std::pair<std::string, std::string> ports() const {
        const auto text = awaitFile(portFile_);
        const auto blank = text.find(' ');
        if (blank == std::string::npos) return {};
        return {text.substr(0, blank), text.substr(blank + 1)};
    }

private:
    static constexpr const char* program = R"(import os, socket, struct, subprocess, sys, time
display = socket.socket(socket.AF_UNIX)
display.connect("/tmp/.X11-unix/X" + os.environ["DISPLAY"].lstrip(":"))
display.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))  # the X connection setup
if display.recv(8)[:1] != b"\x01":
    sys.exit("the display refused the connection")
own = socket.socket()
own.bind(("127.0.0.1", 0))
own.listen()
out = sys.argv[1]
shell = subprocess.Popen([sys.executable, "-c",
    "import socket, sys, time\n"
    "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen()\n"
    "open(sys.argv[1] + '.shell', 'w').write(str(s.getsockname()[1]))\n"
    "time.sleep(600)\n", out])
while not os.path.exists(out + ".shell") or not open(out + ".shell").read():
    time.sleep(0.01)
with open(out + ".tmp", "w") as f:
    f.write(f"{own.getsockname()[1]} {open(out + '.shell').read()}\n")
os.rename(out + ".tmp", out)
time.sleep(600)
)";

    std::filesystem::path portFile_;
    TestChild app_;  // killed with its process group, the shell included
};

}  // namespace testkit
