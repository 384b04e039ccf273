#pragma once

#include <cstddef>
#include <memory>

namespace corvale::platform {

// Blocks of this size or more are mapped on their own.
inline constexpr std::size_t largeBlock = std::size_t{1} << 20;

// Makes the allocator map every block of `largeBlock` or more on its own and unmap it when it is
// freed, give the top of a heap back once twice that lies free there (the ratio glibc keeps when it
// moves these thresholds itself), and serve every thread but the main one from one heap. Left to
// itself, glibc raises both thresholds to the largest block freed so far, so that the large
// buffers of a periodic job (a listing of many thousand paths, a cache file's bytes) come from the
// heap afterwards and stay resident between runs; its default trimming at 128 KB, beside a fixed
// threshold, would give back and fault in again the blocks just below it that come and go with
// each run (faults cost far more than copies on a virtual machine). Every heap keeps what lies
// free at its top up to that threshold, and a heap per thread would keep it many times over.
// Process-wide; once is enough.
void mapLargeBlocks();

// Gives the free pages of every heap back to the system (and the main heap's free top): for a job
// that has just freed much in pieces below `largeBlock`.
void releaseFreeMemory();

// Maps `bytes` (the system rounds up to whole pages) with every page in place at once: filling a
// fresh mapping page by page costs a fault per page, which on a virtual machine costs far more
// than the copy itself. Throws std::bad_alloc when the system refuses.
void* mapPopulated(std::size_t bytes);
void unmap(void* at, std::size_t bytes);

// An allocator for arrays that are filled whole as soon as they are made (a hash index, the bytes
// of a file, a table read from one): those of `populatedFrom` bytes or more are mapped with their
// pages in place, and unmapped when freed; smaller ones come from the heap.
inline constexpr std::size_t populatedFrom = std::size_t{64} << 10;
template <class T>
struct PopulatedAllocator {
    using value_type = T;
    PopulatedAllocator() = default;
    template <class U>
    PopulatedAllocator(const PopulatedAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < populatedFrom) return std::allocator<T>().allocate(n);
        return static_cast<T*>(mapPopulated(bytes));
    }
    void deallocate(T* at, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < populatedFrom) return std::allocator<T>().deallocate(at, n);
        unmap(at, bytes);
    }
    template <class U>
    bool operator==(const PopulatedAllocator<U>&) const {
        return true;
    }
};

}  // namespace corvale::platform
