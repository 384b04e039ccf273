#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "corvale/process_table.h"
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
    bool hasChildren = false;     // live ones: a child that ended and was not reaped does not count
    bool hasOtherChildren = false;  // a live child that runs another executable, or one not readable
    bool displayClient = false;     // an application with windows
    bool prompt = false;            // a shell or interpreter the user types into
    bool scriptShell = false;       // a shell running a script or a command (-c)
    bool hasOutsideChildren = false;  // a live child none of the stopped item's processes, or not readable
    bool traced = false;              // a debugger holds it
    bool debugger = false;            // it traces another process
    bool contained = false;           // it runs in a container, which its engine stops

    // What its live children are, for `of`.
    struct Children {
        bool any = false;
        bool others = false;   // one runs another executable than the process
        bool outside = false;  // one is none of the stopped item's processes
    };
    static ProcessFacts of(const Proc& proc, const std::array<uid_t, 3>& uids, bool hasTerminal, Children children);
};

// Whether a process may be stopped by what it is, whoever asks: never a process with an unknown
// executable or one in a system folder, nothing that holds the user's session together, no
// terminal (a pseudo-terminal master), application with windows, or shell or prompt the user
// types into, no debugger nor what it holds, nothing inside a container. A session leader may be
// stopped only when it is the session's own program: a shell only when it is a lone one with no
// terminal and no children, or its terminal's own script whose live children are all the stopped
// item's (`xterm -e sh -c CMD`); another program only with no live children but its own workers
// (the same executable), such as a server that made itself a daemon or a terminal's command.
bool mayStop(const ProcessFacts& facts);
// The same judged by what a process table tells of the process, as one of the processes `item` (the
// user's own processes, none ended; a controlling terminal other than a pseudo-terminal is not seen
// here, and matters only for a shell leading its session): what the rules ask before they make a
// process a target.
bool mayStop(const Proc& proc, const ProcTable& table, const std::set<std::int32_t>& item);

// The processes that are never signalled, whatever the rules say: pid 1 and below, this process
// and its ancestors, other users' processes, and those `mayStop` refuses.
struct SignalGuard {
    std::int32_t self = 0;
    std::set<std::int32_t> ancestors;
    uid_t uid = 0;

    static SignalGuard current();
    bool allows(const ProcessFacts& facts) const;
};

// Sends SIGTERM through pidfds to the marks that still name live processes and waits for them to
// end; once they have, the workers still running get it too. Marks and workers are the item whose
// processes a session leader's children must all be. The problem sentence when one survives or may
// not be signalled; none otherwise.
std::optional<std::string> terminate(const std::vector<ProcessMark>& marks, const std::vector<ProcessMark>& workers,
                                     int tests, double pause);

}  // namespace corvale
