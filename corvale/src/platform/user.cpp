/*
 * Looks up the calling user's home folder and login shell in the password database with the
 * reentrant call.
 */
#include "platform/user.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace corvale::platform {

std::optional<UserEntry> currentUser() {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it sets no limit, so 16384 bytes serve then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    // A missing home or shell field becomes an empty string.
    return UserEntry{found->pw_dir ? found->pw_dir : "", found->pw_shell ? found->pw_shell : ""};
}

}  // namespace corvale::platform
