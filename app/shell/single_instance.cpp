#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace brindlecap {

namespace {

constexpr const char* socketName = "brindlecap.socket";
constexpr const char* lockName = "brindlecap.lock";
const QByteArray request = QByteArrayLiteral("show\n");
const QByteArray answer = QByteArrayLiteral("shown\n");
constexpr int connectMs = 1000;
constexpr int answerMs = 2000;
constexpr int startMs = 5000;  // how long a launch waits for a copy that is starting
constexpr qint64 longestRequest = 64;

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

std::string systemError() {
    return std::strerror(errno);
}

// The runtime folder's rules: an absolute path to a folder itself (not a link to one), the user's
// own, closed to everyone else, and one the user can write to: a read-only one holds no socket.
bool isPrivate(const char* path) {
    struct stat status {};
    return path[0] == '/' && ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
           ::access(path, W_OK | X_OK) == 0;
}

// Makes `folder` (mode 0700) unless it is there, and takes it when it is the user's own and
// closed to everyone else; else says what is wrong with it.
std::variant<std::filesystem::path, std::string> ownFolder(const std::filesystem::path& folder) {
    const std::string name = folder.string();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return name + " cannot be made (" + systemError() + ")";
    // Opened without following a link, so that what is checked is the folder itself, never
    // what a link someone else planted there points to.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return name + " is a link";
        if (error == ENOTDIR) return name + " is not a folder";
        return name + " cannot be opened (" + std::strerror(error) + ")";
    }
    struct stat status {};
    std::optional<std::string> wrong;
    if (::fstat(descriptor, &status) != 0)
        wrong = name + " cannot be read (" + systemError() + ")";
    else if (status.st_uid != ::getuid())
        wrong = name + " belongs to another user";
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        wrong = name + " is open to other users";
    else
        ::fchmod(descriptor, S_IRWXU);  // whatever the umask took away when it was made
    ::close(descriptor);
    if (wrong) return *wrong;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return name + " cannot be written to (" + systemError() + ")";
    return folder;
}

}  // namespace

SingleInstance::SingleInstance(Folder folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();  // removes the socket file
    if (lock_ >= 0) ::close(lock_);
}

SingleInstance::Folder SingleInstance::runtimeFolder() {
    // A fixed temporary folder, not $TMPDIR: every launch of the user must meet in the same place.
    return runtimeFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp");
}

SingleInstance::Folder SingleInstance::runtimeFolder(const char* runtimeDir,
                                                     const std::filesystem::path& temporary) {
    if (runtimeDir && isPrivate(runtimeDir)) return std::filesystem::path(runtimeDir);
    auto own = ownFolder(temporary / ("brindlecap-" + std::to_string(::getuid())));
    if (auto* folder = std::get_if<std::filesystem::path>(&own)) return std::move(*folder);
    const std::string runtime = runtimeDir ? "XDG_RUNTIME_DIR (" + std::string(runtimeDir) +
                                                 ") is not a private folder the user can write to"
                                           : "XDG_RUNTIME_DIR is not set";
    return Unusable{"Brindlecap has no private runtime folder: " + runtime + ", and " +
                    std::get<std::string>(own) + "."};
}

std::filesystem::path SingleInstance::socketPath() const {
    const auto* folder = std::get_if<std::filesystem::path>(&folder_);
    return folder ? *folder / socketName : std::filesystem::path();
}

SingleInstance::Start SingleInstance::start() {
    if (const auto* unusable = std::get_if<Unusable>(&folder_)) {
        problem_ = unusable->reason;
        return Start::failed;
    }
    // A copy that is starting holds the lock before it listens: wait for it to answer.
    const QDeadlineTimer deadline(startMs);
    while (true) {
        if (askRunning()) return Start::handedOver;
        const Lock lock = this->lock();
        if (lock == Lock::held) break;
        if (lock == Lock::failed) return Start::failed;
        if (deadline.hasExpired()) return Start::busy;
        QThread::msleep(100);
    }
    serve();
    return server_ ? Start::first : Start::alone;
}

bool SingleInstance::askRunning() const {
    QLocalSocket socket;
    socket.connectToServer(qtPath(socketPath()));
    if (!socket.waitForConnected(connectMs)) return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(answerMs)) return false;
    QDeadlineTimer deadline(answerMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(longestRequest) == answer;
}

SingleInstance::Lock SingleInstance::lock() {
    const auto path = std::get<std::filesystem::path>(folder_) / lockName;
    if (lock_ < 0) {
        lock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_ < 0) {
            problem_ = "Brindlecap cannot open its lock file " + path.string() + ": " +
                       systemError() + ".";
            return Lock::failed;
        }
    }
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) return Lock::held;
    if (errno == EWOULDBLOCK) return Lock::taken;
    problem_ = "Brindlecap cannot lock " + path.string() + ": " + systemError() + ".";
    return Lock::failed;
}

void SingleInstance::serve() {
    const QString path = qtPath(socketPath());
    // Holding the lock, a socket file there is one a copy that ended left behind.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > longestRequest) socket->abort();
                    return;
                }
                const bool asked = socket->readLine(longestRequest) == request;
                if (asked) socket->write(answer);
                socket->disconnectFromServer();
                if (asked) Q_EMIT showRequested();
            });
        }
    });
}

}  // namespace brindlecap
