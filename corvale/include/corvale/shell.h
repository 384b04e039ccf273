#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "corvale/cancel.h"

namespace corvale {

// The outcome of one external command.
struct CommandResult {
    // The tool's exit status; 127 when it was not found on the search path, 126 when starting it
    // failed; 128 + the signal number when a signal ended it.
    std::int32_t status = 0;
    std::string stdout;  // raw bytes, unaltered
    std::string stderr;  // decoded with replacement and trimmed (untrimmed launch error for 126)
    // True when the time-out (or a cancellation) stopped the tool before it ended.
    bool timedOut = false;

    bool ok() const { return status == 0 && !timedOut; }
    std::string text() const;
    std::vector<std::string> lines() const;
};

// Every external tool runs through here: looked up on the program's own search path, given an
// argument vector (no shell), a controlled environment and a time-out that bounds the call.
namespace Shell {

// Seconds between the polite stop (SIGTERM to the tool's process group) and SIGKILL.
inline constexpr double killGrace = 2.0;

// Runs `tool` with `args`. Blocks the calling thread; safe from any thread. The call returns within
// timeout + killGrace (plus a moment to reap) whatever the tool or its children do. A stop request
// on `stop` ends the tool the same way as the time-out.
CommandResult run(const std::string& tool, const std::vector<std::string>& args, double timeout,
                  const std::optional<std::filesystem::path>& folder = std::nullopt,
                  std::stop_token stop = currentStopToken());

std::optional<std::filesystem::path> find(const std::string& name);
std::optional<std::filesystem::path> find(const std::string& name,
                                          const std::vector<std::string>& folders);

// The environment every tool gets: ours minus CLAUDE* (CLAUDE_CONFIG_DIR stays: it names where
// the user's Claude Code login lives), with PATH, LC_ALL, GIT_OPTIONAL_LOCKS and
// GIT_TERMINAL_PROMPT set.
std::map<std::string, std::string> environment();

// Starts `tool`, writes `first` as a line, writes every line of `then` whenever a reply with an
// integer "id" other than `until` arrives, and returns the bytes of the reply whose "id" is
// `until`. None when the tool is missing, fails to start, ends its output first or runs past the
// time-out. The tool and its process group are always stopped before this returns.
std::optional<std::string> converse(const std::string& tool, const std::vector<std::string>& args,
                                    const std::string& first, const std::vector<std::string>& then,
                                    std::int64_t until, double timeout,
                                    std::stop_token stop = currentStopToken());

// Search path.
std::vector<std::string> effectivePath();
void addSearchFolder(const std::filesystem::path& url);
std::vector<std::filesystem::path> extraFolders();
void setExtraFolders(const std::vector<std::filesystem::path>& urls);
std::vector<std::string> discoveredPath();
// Replaces the discovered path before (or instead of) its discovery; for tests and tools that must
// not wait for a login shell.
void overrideDiscoveredPath(std::vector<std::string> path);

std::optional<std::string> loginShellPath(const std::string& shell, double timeout);
// The login shell asked for its PATH: $SHELL when absolute, else the user's passwd shell, else
// /bin/sh.
std::string loginShell();
std::vector<std::string> searchPath(const std::filesystem::path& home,
                                    const std::optional<std::string>& loginPath);
std::vector<std::string> fixedPath(const std::filesystem::path& home);
std::vector<std::string> wellKnown(const std::filesystem::path& home);
std::vector<std::string> versions(const std::filesystem::path& home, const std::string& versionsDir,
                                  const std::string& bin);
// Whether name a sorts before b when comparing digit runs by value (a < b).
bool numericLess(const std::string& a, const std::string& b);

}  // namespace Shell
}  // namespace corvale
