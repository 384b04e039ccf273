#pragma once

// The application's desktop entry (freedesktop.org Desktop Entry Specification): the text that
// starts a program, for the menu and for the autostart folder, and the autostart switches.

#include <filesystem>
#include <string>
#include <string_view>

namespace brindlecap::DesktopEntry {

// The program as the Exec key's value: quoted when it holds a reserved character (with `"`, `` `
// ``,
// `$` and `\` escaped inside the quotes), then escaped as a string value, with `%` doubled.
std::string exec(const std::filesystem::path& program);

// The entry that starts `program`: the template with its Exec line filled in.
std::string text(const std::filesystem::path& program);

// Whether an autostart entry lets the program start: its [Desktop Entry] group is neither
// Hidden=true nor X-GNOME-Autostart-enabled=false.
bool startsProgram(std::string_view entry);

}  // namespace brindlecap::DesktopEntry
