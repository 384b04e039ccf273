#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/process_table.h"
#include "corvale/running.h"

// After a stop: whether what started a server brings it back. A stop holds only when nothing of
// the server's job listens on its ports again for a few seconds.
namespace corvale::RestartWatch {

// What may start a server again once it ends: the parent of the item's topmost process, and the
// process group the server ran in; both read before the signal. No keeper when the parent cannot
// be read (pid 1, another user's).
struct Before {
    std::optional<Proc> keeper;
    std::int32_t serverGroup = 0;
};
Before before(const std::vector<ProcessMark>& marks);

// Watches `ports` for up to `seconds`: the first process found listening on one that the keeper
// started (any of the user's when there is no keeper). None when nothing came back in time or the
// keeper has ended.
std::optional<std::int32_t> listensAgain(const std::vector<int>& ports,
                                         const std::optional<Proc>& keeper, double seconds);

// The job a keeper that started the server again runs, when the keeper is a runner of that job:
// it leads the process group the server ran in (a job a shell made, not a session), runs nothing
// outside it and is no place where the user works. Its processes, the keeper first; empty
// otherwise.
std::vector<ProcessMark> restartingJob(const Proc& keeper, std::int32_t serverGroup);

// The problem sentence for a server that listens again: where to stop what keeps starting it.
std::string startedAgain(std::int32_t pid);

}  // namespace corvale::RestartWatch
