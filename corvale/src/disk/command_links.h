#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Terminal commands that are symbolic links into something the cleaner may remove: removing it
// breaks the command.
namespace corvale::commands {

struct Link {
    std::string name;
    std::string target;  // real path, or the link's standardised path when it dangles
};

// The user's and the system's command folders: `home`/.local/bin, /usr/local/bin.
std::vector<std::filesystem::path> folders(const std::filesystem::path& home);

// The symbolic links at the top level of the folders, in order; a folder that cannot be listed
// gives none.
std::vector<Link> links(const std::vector<std::filesystem::path>& folders);

// The names of the links that lead into the folder at `real` (a real path), or to the file there;
// sorted.
std::vector<std::string> into(const std::vector<Link>& links, const std::string& real, bool folder);

// "Still provides terminal commands: " and the first three names joined by ", ", then ".".
std::string stillProvides(const std::vector<std::string>& names);

}  // namespace corvale::commands
