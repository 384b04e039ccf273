/*
 * The current time as seconds since the Unix epoch, with the fraction kept.
 */
#include "corvale/date.h"

#include <chrono>

namespace corvale {

Date currentDate() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace corvale
