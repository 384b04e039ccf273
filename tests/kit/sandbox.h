#pragma once

#include <filesystem>

namespace testkit {

// Points HOME, the XDG folders and git's configuration into `home`, a temporary folder, so that
// nothing a test does reaches the real home folder, Trash or configuration; the command runner
// looks in the system folders only (no test waits for a login shell).
void sandbox(const std::filesystem::path& home);

}  // namespace testkit
