#pragma once

#include "corvale/models.h"

namespace corvale::detail {

// Runs one scanner; a scanner that throws gives its category's empty result.
template <class F>
ScanResult guarded(Category category, F&& scanner) {
    try {
        return scanner();
    } catch (...) {
        return ScanResult(category, {});
    }
}

}  // namespace corvale::detail
