#pragma once

#include <cstdint>

// Copy-on-write clones: files whose blocks other files share, so that deleting one frees only the
// blocks it holds alone.
namespace corvale::extents {

// Whether the file system of the open item can share blocks between files (btrfs, XFS, bcachefs).
bool mayShare(int fd);

// The part of a regular file's `allocated` bytes that deleting it would free: its extents that no
// other file shares, in proportion. `allocated` when the file cannot be opened or asked.
std::uint64_t privateBytes(int folder, const char* name, std::uint64_t allocated);

}  // namespace corvale::extents
