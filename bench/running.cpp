// running: one look at what was left running. Prints each item as "kind group title", then
// "items=N seconds=S".
#include <chrono>
#include <cstdio>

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
    }
    std::printf("items=%zu seconds=%.3f\n", items.size(), seconds);
    return 0;
}
