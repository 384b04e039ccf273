#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvale/running.h"

namespace corvale {

// What decides whether a process may be signalled.
struct ProcessFacts {
    std::int32_t pid = 0;
    std::array<uid_t, 3> uids{};  // real, effective, saved
    std::string path;             // the executable; "" when unknown
    std::string program;          // what it runs: the script for an interpreter, else the executable
    bool holdsPtyMaster = false;  // a terminal, multiplexer or remote session
    bool leadsSession = false;    // its pid is its session id
    bool hasTerminal = false;     // it has a controlling terminal
    bool hasChildren = false;
};

// The processes that are never signalled, whatever the rules say: pid 1 and below, this process
// and its ancestors, other users' processes, executables in system folders or unknown, the
// processes that hold the user's session together, those holding a pseudo-terminal master, and
// session leaders: a terminal's shell or a session script. A session of one lone process (no
// controlling terminal, no children), such as a server that made itself a daemon, is no one's.
struct SignalGuard {
    std::int32_t self = 0;
    std::set<std::int32_t> ancestors;
    uid_t uid = 0;

    static SignalGuard current();
    bool allows(const ProcessFacts& facts) const;
};

// Sends SIGTERM through pidfds to the marks that still name live processes and waits for them to
// end. The problem sentence when one survives or may not be signalled; none otherwise.
std::optional<std::string> terminate(const std::vector<ProcessMark>& marks, int tests, double pause);

}  // namespace corvale
