#pragma once

// A look at what runs, for the tests that start real programs: docker and xcrun answer nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "corvale/running_scanner.h"
#include "kit/fake_tools.h"

namespace testkit {

inline std::vector<corvale::RunningItem> scanServers() {
    FakeTools fakes;
    fakes.fallback("docker", "");
    fakes.fallback("xcrun", "");
    return corvale::RunningScanner::scan();
}

inline const corvale::RunningItem* withTitle(const std::vector<corvale::RunningItem>& items,
                                             const std::string& title) {
    const auto found =
        std::find_if(items.begin(), items.end(),
                     [&](const corvale::RunningItem& item) { return item.title == title; });
    return found == items.end() ? nullptr : &*found;
}

}  // namespace testkit
