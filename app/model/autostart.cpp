/*
 * Keeps the login item as a desktop entry file in the autostart folder. status reads the file
 * back, at most 1 MiB of it, and asks DesktopEntry whether it starts the program. setEnabled
 * writes the entry or unlinks it. follow records a moved program and rewrites the file only while
 * the entry counts as enabled.
 */
#include "model/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "corvale/files.h"
#include "corvale/paths.h"
#include "model/desktop_entry.h"

namespace brindlecap {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t largestEntry = 1 << 20;  // an autostart entry is a few hundred bytes

}  // namespace

AutostartLoginItem::AutostartLoginItem(fs::path folder, fs::path program)
    : file_(std::move(folder) / "brindlecap.desktop"), program_(std::move(program)) {}

fs::path AutostartLoginItem::standardFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
    return corvale::homeFolder() / ".config" / "autostart";
}

LoginItem::Status AutostartLoginItem::status() {
    const auto entry = corvale::readFile(file_, largestEntry);
    return entry && DesktopEntry::startsProgram(*entry) ? Status::enabled : Status::notRegistered;
}

bool AutostartLoginItem::setEnabled(bool on) {
    if (on) return corvale::writeFileAtomically(file_, DesktopEntry::text(program_));
    // An entry that is already gone counts as removed, so switching off twice still returns true.
    return ::unlink(file_.c_str()) == 0 || errno == ENOENT;
}

bool AutostartLoginItem::follow(const fs::path& moved) {
    program_ = moved;
    if (status() != Status::enabled) return true;
    return corvale::writeFileAtomically(file_, DesktopEntry::text(moved));
}

}  // namespace brindlecap
