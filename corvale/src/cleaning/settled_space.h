#pragma once

#include <cstdint>
#include <optional>

#include "corvale/held_item.h"

namespace corvale::detail {

// The free bytes of the file system holding the item when that is btrfs, which stores what
// compresses in fewer blocks than its size says (and no unprivileged call tells how many), so that
// only the free space measured before and after a removal says what it freed. Taken once the file
// system has written out what it holds back: btrfs counts freed blocks free only then. None on
// other file systems, or when it can't be asked.
std::optional<std::int64_t> compressingDiskFree(const HeldItem& item);

}  // namespace corvale::detail
