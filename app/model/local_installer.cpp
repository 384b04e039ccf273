/*
 * Puts this program, its desktop entry and its icon under the user's folders and hands over to
 * that copy. `copy` places the program, then the entry (whose Exec line names the copy), then the
 * icon, recording each file it creates so a later failure can remove them; `open` starts the copy
 * and `quit` ends this process's event loop.
 */
#include "model/local_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cerrno>
#include <string_view>
#include <vector>

#include "corvale/files.h"
#include "corvale/paths.h"
#include "model/app_icon.h"
#include "model/autostart.h"
#include "model/desktop_entry.h"

namespace brindlecap {

namespace fs = std::filesystem;

namespace {

// Copies in 64 KiB chunks, retrying reads and writes cut short by EINTR and looping over partial
// writes; true only at a clean end of file, false on any read or write error.
bool copyAll(int from, int to) {
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
    }
}

// Copies `source` to a temporary file beside `target`, made executable only once it is complete
// and on disk, then renamed into place. On failure nothing is left behind.
bool installProgram(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + "-XXXXXX")).string();
    const int to = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) {
        ::close(from);
        return false;
    }
    // By short-circuit order the mode is set only after a full copy, and the data is flushed
    // before the rename can expose it.
    const bool written = copyAll(from, to) && ::fchmod(to, 0755) == 0 && ::fsync(to) == 0;
    ::close(from);
    const bool closed = ::close(to) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool isMissing(const fs::path& path) {
    std::error_code error;
    // The link itself is examined, so a dangling symbolic link counts as present and is not
    // replaced.
    return !fs::exists(fs::symlink_status(path, error));
}

}  // namespace

LocalInstaller::LocalInstaller(fs::path home, fs::path dataHome, fs::path program,
                               std::shared_ptr<AutostartLoginItem> autostart)
    : home_(std::move(home)),
      dataHome_(std::move(dataHome)),
      program_(std::move(program)),
      autostart_(std::move(autostart)) {}

fs::path LocalInstaller::target() const {
    return home_ / ".local" / "bin" / "brindlecap";
}

fs::path LocalInstaller::entry() const {
    return dataHome_ / "applications" / "brindlecap.desktop";
}

fs::path LocalInstaller::icon() const {
    return dataHome_ / "icons" / "hicolor" / "scalable" / "apps" / "brindlecap.svg";
}

bool LocalInstaller::isInstalled() {
    const fs::path program = corvale::realPath(program_);
    for (const fs::path& place :
         {fs::path("/usr"), fs::path("/opt"), corvale::realPath(home_ / ".local")}) {
        if (corvale::liesInside(program, place)) return true;
    }
    return false;
}

std::optional<InstallPart> LocalInstaller::copy() {
    const fs::path program = target();
    const bool copies = isMissing(program);
    if (copies && !installProgram(program_, program)) return InstallPart::program;
    // The files this copy added, taken away again should a later part fail.
    std::vector<fs::path> added;
    if (copies) added.push_back(program);
    // Puts one part in place. Beside an installed copy that was already there, only a missing part
    // is added, and one that cannot be does not keep the move from that copy.
    const auto put = [&](const fs::path& file, std::string_view contents) {
        const bool isThere = !isMissing(file);
        if (!copies && isThere) return true;
        // A failed write fails the move only when this call made the program copy; an overwritten
        // file that already existed is not recorded, so a rollback removes only files this call
        // created.
        if (!corvale::writeFileAtomically(file, contents)) return !copies;
        if (!isThere) added.push_back(file);
        return true;
    };
    std::optional<InstallPart> failed;
    // The icon is tried only after the entry succeeded, so a failed entry leaves the icon
    // untouched.
    if (!put(entry(), DesktopEntry::text(program)))
        failed = InstallPart::menuEntry;
    else if (!put(icon(), AppIcon::svg()))
        failed = InstallPart::icon;
    if (failed) {
        for (const fs::path& file : added) ::unlink(file.c_str());
        return failed;
    }
    // Autostart follows the copy's path, and only once every part is in place.
    if (autostart_) autostart_->follow(program);
    return std::nullopt;
}

void LocalInstaller::open(std::function<void(bool started)> done) {
    // The copy gets --replace with this process's id and runs in the home folder; `done` is called
    // at once with whether the start succeeded, not when the copy takes over.
    const bool started =
        QProcess::startDetached(QString::fromStdString(target().string()),
                                {QStringLiteral("--replace"), QString::number(::getpid())},
                                QString::fromStdString(home_.string()));
    done(started);
}

void LocalInstaller::quit() {
    QCoreApplication::quit();
}

}  // namespace brindlecap
