#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "corvale/models.h"

// What the cleaner refuses, told at scan time too, so that no row offers what can't be cleaned.
namespace corvale::detail {

// The sentence for another disk mounted at `path` or inside it (a bind mount keeps the device
// number; the mount table names it): moving the folder would carry that disk along, removing it
// would delete what lies there. Mount points are named from `base` when the path lies inside it,
// else from the path. None without any.
std::optional<std::string> mountedInside(const std::filesystem::path& path,
                                         const std::optional<std::filesystem::path>& base);

// The result with every candidate that goes to the Trash shown blocked, its reason the cleaner's
// refusal, when the cleaner would refuse it as things stand: the path rules refuse one of its
// paths (outside the home folder, through a link, protected), or a disk is mounted inside one.
ScanResult cleanable(ScanResult result, const std::filesystem::path& home);

}  // namespace corvale::detail
