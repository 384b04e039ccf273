#include "model/local_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <cerrno>

#include "corvale/files.h"
#include "corvale/paths.h"
#include "model/autostart.h"
#include "model/desktop_entry.h"

namespace brindlecap {

namespace fs = std::filesystem;

namespace {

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
    const bool written = copyAll(from, to) && ::fchmod(to, 0755) == 0 && ::fsync(to) == 0;
    ::close(from);
    const bool closed = ::close(to) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

LocalInstaller::LocalInstaller(fs::path home, fs::path applications, fs::path program,
                               std::shared_ptr<AutostartLoginItem> autostart)
    : home_(std::move(home)),
      applications_(std::move(applications)),
      program_(std::move(program)),
      autostart_(std::move(autostart)) {}

fs::path LocalInstaller::target() const {
    return home_ / ".local" / "bin" / "brindlecap";
}

fs::path LocalInstaller::entry() const {
    return applications_ / "brindlecap.desktop";
}

bool LocalInstaller::isInstalled() {
    const fs::path program = corvale::realPath(program_);
    for (const fs::path& place :
         {fs::path("/usr"), fs::path("/opt"), corvale::realPath(home_ / ".local")}) {
        if (corvale::liesInside(program, place)) return true;
    }
    return false;
}

bool LocalInstaller::copy() {
    const fs::path program = target();
    std::error_code error;
    const bool copied = !fs::exists(fs::symlink_status(program, error));
    if (copied && !installProgram(program_, program)) return false;
    // The menu's entry; kept when an installed copy brought its own.
    if (copied || !fs::exists(fs::symlink_status(entry(), error))) {
        if (!corvale::writeFileAtomically(entry(), DesktopEntry::text(program)) && copied) {
            ::unlink(program.c_str());
            return false;
        }
    }
    if (autostart_) autostart_->follow(program);
    return true;
}

void LocalInstaller::open(std::function<void(bool started)> done) {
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
