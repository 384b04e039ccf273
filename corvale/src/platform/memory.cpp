#include "platform/memory.h"

#include <malloc.h>

#include <mutex>

namespace corvale::platform {

void mapLargeBlocks() {
    static std::once_flag done;
    // A fixed threshold also stops glibc from raising the threshold at which it trims the heap.
    std::call_once(done, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

}  // namespace corvale::platform
