// spawn N TIMEOUT TOOL [ARG...]: runs TOOL N times through the command runner, then the same
// number of times with a bare posix_spawn + waitpid loop, and compares the cost per run.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvale/shell.h"

extern char** environ;

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The plain loop: spawn, wait, no pipes, no time-out.
double plainSeconds(const std::string& exe, const std::vector<std::string>& args, int n) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double start = now();
    for (int i = 0; i < n; ++i) {
        pid_t pid;
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status;
        waitpid(pid, &status, 0);
    }
    return (now() - start) / n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: spawn N TIMEOUT TOOL [ARG...]\n");
        return 2;
    }
    const int n = std::max(1, std::atoi(argv[1]));
    const double timeout = std::atof(argv[2]);
    const std::string tool = argv[3];
    const std::vector<std::string> args(argv + 4, argv + argc);

    corvale::Shell::effectivePath();  // the one-time login-shell query is not part of a run
    corvale::CommandResult last;
    const double start = now();
    for (int i = 0; i < n; ++i) last = corvale::Shell::run(tool, args, timeout);
    const double perRun = (now() - start) / n;

    // The plain loop has no time-out: compare only runs that ended by themselves.
    if (const auto exe = corvale::Shell::find(tool); exe && !last.timedOut) {
        const double plain = plainSeconds(exe->string(), args, n);
        std::printf("plain posix_spawn+waitpid: seconds_per_run=%.6f (runner/plain %.2fx)\n", plain,
                    plain > 0 ? perRun / plain : 0.0);
    }
    std::printf("status=%d timedOut=%d stdout_bytes=%zu seconds_per_run=%.6f\n", last.status, last.timedOut ? 1 : 0,
                last.stdout.size(), perRun);
    return 0;
}
