/*
 * Tunes glibc malloc once per process and wraps anonymous mappings whose pages are faulted in by
 * mmap itself; memory from mapPopulated goes back through unmap with the same byte count.
 */
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <new>

#include <mutex>

namespace corvale::platform {

void mapLargeBlocks() {
    static std::once_flag done;
    // Fixed thresholds also stop glibc from moving them.
    std::call_once(done, [] {
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeBlock));
        // With largeBlock at 1 MiB, a heap's top is given back once more than 2 MiB lies free
        // there.
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * largeBlock));
        mallopt(M_ARENA_MAX, 2);
    });
}

void releaseFreeMemory() { malloc_trim(0); }

void* mapPopulated(std::size_t bytes) {
    void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    return at;
}

void unmap(void* at, std::size_t bytes) { ::munmap(at, bytes); }

}  // namespace corvale::platform
