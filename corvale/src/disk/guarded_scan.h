#pragma once

#include <exception>
#include <string>

#include "corvale/models.h"

namespace corvale::detail {

// The sentence for a scanner stopped by an error, which leaves its category partial.
std::string stoppedBy(const std::exception& error);

// Runs one scanner; a scanner that throws gives its category's empty result, marked partial.
template <class F>
ScanResult guarded(Category category, F&& scanner) {
    try {
        return scanner();
    } catch (const std::exception& error) {
        ScanResult result(category, {});
        result.incomplete = stoppedBy(error);
        return result;
    } catch (...) {
        ScanResult result(category, {});
        result.incomplete = stoppedBy(std::exception());
        return result;
    }
}

}  // namespace corvale::detail
