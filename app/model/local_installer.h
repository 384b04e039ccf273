#pragma once

// Installing the application for the user alone, under ~/.local, and handing over to the copy.

#include <filesystem>
#include <memory>

#include "model/services.h"

namespace brindlecap {

class AutostartLoginItem;

// Installed means the running program lies under /usr/, /opt/ or ~/.local/. The move copies it to
// ~/.local/bin/brindlecap, its desktop entry into the menu's folder and its icon into the hicolor
// theme's scalable apps, each under a temporary name beside its target and then renamed, so that
// nobody ever starts a partial copy; an installed copy already there is kept as it is, and only
// what it lacks is added. A copy that fails leaves nothing of itself behind. Opening starts the
// copy detached as `brindlecap --replace PID` (it waits for this process to end before it takes
// over).
class LocalInstaller final : public Installer {
public:
    // `dataHome`: $XDG_DATA_HOME, where the menu's entries and the icon themes are; `program`:
    // the running executable (a canonical path); `autostart`, if any, follows the move.
    LocalInstaller(std::filesystem::path home, std::filesystem::path dataHome,
                   std::filesystem::path program, std::shared_ptr<AutostartLoginItem> autostart);

    bool isInstalled() override;
    std::optional<InstallPart> copy() override;
    void open(std::function<void(bool started)> done) override;
    void quit() override;

    // ~/.local/bin/brindlecap, the menu's brindlecap.desktop and the icon's brindlecap.svg.
    std::filesystem::path target() const;
    std::filesystem::path entry() const;
    std::filesystem::path icon() const;

private:
    std::filesystem::path home_;
    std::filesystem::path dataHome_;
    std::filesystem::path program_;
    std::shared_ptr<AutostartLoginItem> autostart_;
};

}  // namespace brindlecap
