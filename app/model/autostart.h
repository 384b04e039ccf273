#pragma once

// Opening at login on a freedesktop.org desktop: an entry in the XDG autostart folder.

#include <filesystem>

#include "model/services.h"

namespace brindlecap {

// The login item as the file "brindlecap.desktop" in an autostart folder. Enabled while the file
// is there and does not switch itself off (Hidden=true, X-GNOME-Autostart-enabled=false); it never
// needs approval. Small file operations, made on the GUI thread.
class AutostartLoginItem final : public LoginItem {
public:
    // `folder`: the autostart folder; `program`: what the entry starts (a canonical path).
    AutostartLoginItem(std::filesystem::path folder, std::filesystem::path program);

    // $XDG_CONFIG_HOME/autostart (XDG_CONFIG_HOME defaults to ~/.config).
    static std::filesystem::path standardFolder();

    Status status() override;
    // On: writes the entry atomically (replacing one that was switched off). Off: removes it.
    bool setEnabled(bool on) override;
    // After the program moved: an enabled entry is written anew to start `moved`, which later
    // calls start too. False when that write failed.
    bool follow(const std::filesystem::path& moved);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::filesystem::path program_;
};

}  // namespace brindlecap
