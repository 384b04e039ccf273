#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corvale/date.h"

namespace corvale::usage {

struct LogFile {
    std::string path;
    std::int64_t size = 0;
    Date modified = 0;
};

// The regular files named "*.jsonl" anywhere below `folder` (hidden ones too; links are not
// followed below the folder itself), in walk order. A folder that cannot be read gives nothing.
std::vector<LogFile> logFiles(const std::filesystem::path& folder);

}  // namespace corvale::usage
