#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

// Writes `bytes` to `path` atomically: a temporary file in the same folder, fsync, rename, then
// fsync of the folder. Creates the folder when missing. A symbolic link at `path` is replaced by
// the new file. Returns false, with errno set, on failure (leaving any old file in place).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// As `writeFileAtomically`, for a file the user may keep elsewhere behind a symbolic link (as
// dotfiles managers do): a link at `path` stays, and the new file replaces the file at the end of
// its chain (`linkTarget`), atomically in that file's folder, keeping its permissions. A dangling
// link gets its target made, in a folder that exists: folders are made only when no link was
// followed.
bool writeFileThroughLinks(const std::filesystem::path& path, std::string_view bytes);

// The file `path` names once symbolic links are followed one by one, each relative target read
// from its link's folder: `path` itself when it is no link, the missing end of a dangling link.
// None, with errno set, when a link cannot be read or the chain is too long (a loop).
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path);

// The whole file, or none when it cannot be read. Reads regular files only, up to `limit` bytes.
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    std::size_t limit = std::string::npos);
// As above, from a descriptor open for reading, which stays open.
std::optional<std::string> readFile(int fd, std::size_t limit = std::string::npos);

// Calls `visit` with each entry down to `levels` levels below `folder` (its own entries are level
// 1), each with its level; a folder's entries come before those of its first subfolder. Never
// enters a folder through a link, nor one that cannot be listed. Goes no deeper than asked, so a
// tree of any depth costs no more than its first levels.
void forEachBelow(
    const std::filesystem::path& folder, int levels,
    const std::function<void(const std::filesystem::directory_entry&, int level)>& visit);

}  // namespace corvale
