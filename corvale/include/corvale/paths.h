#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvale {

// The path with every link resolved; the lexically normalised absolute path when that fails.
// Compared as text, case-sensitively, wherever paths are compared for safety or identity.
std::filesystem::path realPath(const std::filesystem::path& path);

// The lexically normalised form of an absolute path: no ".", "..", doubled or trailing slashes.
std::filesystem::path standardized(const std::filesystem::path& path);

// Whether `path` lies inside `folder`: it starts with the folder's text followed by "/".
bool liesInside(const std::string& path, const std::string& folder);
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The user's home folder: $HOME when absolute, else the password database's entry.
std::filesystem::path homeFolder();

// $XDG_DATA_HOME when absolute, else HOME/.local/share.
std::filesystem::path dataHome();

// The data home of the given home folder: dataHome() for the running user's own home (which
// XDG_DATA_HOME may move), else HOME/.local/share.
std::filesystem::path dataHomeFor(const std::filesystem::path& home);

// The application data folder: dataHome()/Brindlecap.
std::filesystem::path appDataFolder();

}  // namespace corvale
