#pragma once

#include <filesystem>
#include <vector>

namespace corvale::platform {

// The mount points this thread sees (its mount namespace's /proc mountinfo), as absolute paths;
// empty when the table can't be read.
std::vector<std::filesystem::path> mountPoints();

}  // namespace corvale::platform
