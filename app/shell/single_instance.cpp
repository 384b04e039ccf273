#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdlib>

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

}  // namespace

SingleInstance::SingleInstance(std::optional<std::filesystem::path> folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();  // removes the socket file
    if (lock_ >= 0) ::close(lock_);
}

std::optional<std::filesystem::path> SingleInstance::runtimeFolder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (!value || value[0] != '/') return std::nullopt;
    struct stat status {};
    if (::lstat(value, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> SingleInstance::socketPath() const {
    if (!folder_) return std::nullopt;
    return *folder_ / socketName;
}

SingleInstance::Start SingleInstance::start() {
    if (!folder_) return Start::alone;
    // A copy that is starting holds the lock before it listens: wait for it to answer.
    const QDeadlineTimer deadline(startMs);
    while (true) {
        if (askRunning()) return Start::handedOver;
        if (lock()) break;
        if (deadline.hasExpired()) return Start::busy;
        QThread::msleep(100);
    }
    serve();
    return server_ ? Start::first : Start::alone;
}

bool SingleInstance::askRunning() const {
    QLocalSocket socket;
    socket.connectToServer(qtPath(*socketPath()));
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

bool SingleInstance::lock() {
    if (lock_ < 0) {
        lock_ = ::open((*folder_ / lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                       0600);
        if (lock_ < 0) return false;
    }
    return ::flock(lock_, LOCK_EX | LOCK_NB) == 0;
}

void SingleInstance::serve() {
    const QString path = qtPath(*socketPath());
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
