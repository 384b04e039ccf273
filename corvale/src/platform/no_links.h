#pragma once

#include <filesystem>

namespace corvale::platform {

// Opens the folder at an absolute path by descending from "/" one part at a time, following no
// link on the way (a link anywhere, ".", ".." or a missing part fails). Returns an O_PATH
// descriptor the caller owns, or -1 with errno set: ENOTDIR for a part that is a link or no folder,
// EINVAL for a relative path, ".", or "..", else the system's error (ENOENT, EMFILE, EACCES...).
int openFolderNoLinks(const std::filesystem::path& folder);

}  // namespace corvale::platform
