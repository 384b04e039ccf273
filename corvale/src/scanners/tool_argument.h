#pragma once

#include <string_view>

namespace corvale {

// Whether an identifier read from a tool's output may later be passed back to a tool as an
// argument: an empty one, or one that would read as an option, may not.
inline bool fitsAsArgument(std::string_view identifier) {
    return !identifier.empty() && identifier.front() != '-';
}

}  // namespace corvale
