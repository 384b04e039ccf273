#pragma once

#include <optional>
#include <string>

namespace corvale::platform {

// The current user's password-database entry.
struct UserEntry {
    std::string home;
    std::string shell;
};
std::optional<UserEntry> currentUser();

}  // namespace corvale::platform
