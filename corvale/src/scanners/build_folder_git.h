#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace corvale::BuildFolderScanner {

// The indexes, ascending, of the folders git ignores in `checkout` and tracks nothing in.
std::vector<std::size_t> deletableIndexes(const std::vector<std::filesystem::path>& folders,
                                          const std::filesystem::path& checkout);

}  // namespace corvale::BuildFolderScanner
