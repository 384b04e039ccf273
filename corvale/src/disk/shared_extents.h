#pragma once

#include <cstdint>

// Copy-on-write clones: files whose blocks other files share, so that deleting one frees only the
// blocks it holds alone.
namespace corvale::extents {

// Files with fewer allocated bytes count as wholly their own: asking costs more than they weigh.
inline constexpr std::uint64_t askAbove = 64 * 1024;

// Whether the file system of the open item can share blocks between files (btrfs, XFS, bcachefs).
bool mayShare(int fd);

// The part of a regular file's `allocated` bytes that deleting it would free: its extents that no
// other file shares, in proportion. `allocated` when the file cannot be opened or asked.
std::uint64_t privateBytes(int folder, const char* name, std::uint64_t allocated);

}  // namespace corvale::extents
