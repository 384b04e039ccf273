#pragma once

// A terminal and desktop entries of the test's own, for the rules that meet where the user works.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "corvale/paths.h"
#include "corvale/process_table.h"
#include "kit/temp_dir.h"

namespace testkit {

// A desktop entry in the fake home's applications folder, removed at the end.
struct DesktopEntry {
    DesktopEntry(const std::string& id, const std::string& name, const std::string& exec)
        : file(corvale::dataHome() / "applications" / (id + ".desktop")) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    }
    ~DesktopEntry() {
        std::error_code error;
        std::filesystem::remove(file, error);
    }
    DesktopEntry(const DesktopEntry&) = delete;
    DesktopEntry& operator=(const DesktopEntry&) = delete;

    std::filesystem::path file;
};

// A terminal (python3 running the script "pyterm", named "Py Term" by its desktop entry): it holds
// a pseudo-terminal master and runs `command` on it in a session of its own, typing `typed` at
// the first prompt ("$ ") and what `type` is given later. At the end every process whose
// controlling terminal it is gets killed, then the terminal: the test started them all.
class PtyTerminal {
public:
    PtyTerminal(const TempDir& dir, std::vector<std::string> command, std::vector<std::string> typed = {},
                std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm", "PS1=$ ", "SHELL=/bin/sh"})
        : entry_("pyterm", "Py Term", "pyterm %U"),
          portFile_(dir / "ports"),
          keyboard_(makeFifo(dir / "keyboard")),
          terminal_(arguments(dir, std::move(command), std::move(typed)), std::move(env), dir.path()) {}
    ~PtyTerminal() {
        const auto self = corvale::ProcessTable::read(terminal_.pid(), ::getuid());
        if (!self) return;
        for (const auto& [pid, row] : corvale::ProcessTable::current()) {
            const auto& held = self->ptyMasters;
            if (pid != self->pid && row.pty && std::find(held.begin(), held.end(), *row.pty) != held.end()) {
                ::kill(pid, SIGKILL);
            }
        }
    }
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    const TestChild& terminal() const { return terminal_; }

    // Types a line into the terminal.
    void type(const std::string& line) const {
        std::ofstream(keyboard_) << line << "\n" << std::flush;
    }

    // The ports the command reported ("port N"), in order, once there are `count` (fewer after
    // 20 s).
    std::vector<int> ports(std::size_t count) const {
        std::vector<int> found;
        for (int tries = 0; tries < 1000 && found.size() < count; ++tries) {
            if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            found.clear();
            std::ifstream in(portFile_);
            for (int port = 0; in >> port;) found.push_back(port);
        }
        return found;
    }

private:
    static std::vector<std::string> arguments(const TempDir& dir, std::vector<std::string> command,
                                              std::vector<std::string> typed) {
        const auto script = dir / "pyterm";
        std::filesystem::copy_file(testkit::fixtures() / "running/pyterm", script);
        std::vector<std::string> argv{"/usr/bin/python3", script.string(), (dir / "ports").string(), "--input",
                                      (dir / "keyboard").string()};
        for (auto& line : typed) {
            argv.push_back("--type");
            argv.push_back(std::move(line));
        }
        argv.push_back("--");
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    static std::filesystem::path makeFifo(const std::filesystem::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        return path;
    }

    DesktopEntry entry_;
    std::filesystem::path portFile_;
    std::filesystem::path keyboard_;
    TestChild terminal_;  // closing it hangs up what runs in the foreground of its session
};

}  // namespace testkit
