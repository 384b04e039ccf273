#pragma once

namespace corvale::platform {

// Makes the allocator map every block of a megabyte or more on its own and unmap it when it is
// freed. Left to itself, glibc raises that threshold to the largest block freed so far, so that
// the large buffers of a periodic job (a listing of many thousand paths, a cache file's bytes)
// come from the heap afterwards and stay resident between runs. Process-wide; once is enough.
void mapLargeBlocks();

}  // namespace corvale::platform
