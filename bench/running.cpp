// running: one look at what was left running. Prints each item as "kind group title", under it
// one line per process it would stop as "  target PID EXECUTABLE" ("?" when the executable can no
// longer be read), one per worker stopped after them as "  worker PID EXECUTABLE", and for an item
// Stop cannot end "  elsewhere SENTENCE"; then "items=N seconds=S".
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "corvale/process_table.h"
#include "corvale/running_scanner.h"
#include "corvale/shell.h"

int main() {
    corvale::Shell::effectivePath();  // the one-time login-shell query is not part of the look
    const auto start = std::chrono::steady_clock::now();
    const auto items = corvale::RunningScanner::scan();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& item : items) {
        std::printf("%s %s %s\n", corvale::rawValue(item.kind).data(), corvale::name(item.group).data(),
                    item.title.c_str());
        const auto print = [](const char* role, const corvale::ProcessMark& mark) {
            const auto row = corvale::ProcessTable::read(mark.pid, ::getuid());
            std::printf("  %s %d %s\n", role, mark.pid, row && !row->path.empty() ? row->path.c_str() : "?");
        };
        for (const auto& mark : item.target.marks) print("target", mark);
        for (const auto& mark : item.target.workers) print("worker", mark);
        if (item.stopElsewhere) std::printf("  elsewhere %s\n", item.stopElsewhere->c_str());
    }
    std::printf("items=%zu seconds=%.3f\n", items.size(), seconds);
    return 0;
}
