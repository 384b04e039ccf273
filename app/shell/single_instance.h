#pragma once

#include <QObject>
#include <filesystem>
#include <optional>

class QLocalServer;

namespace brindlecap {

// One running copy per user. A launch first tries to reach a running copy through a local socket
// in the user's private runtime folder and asks it to show its panel; when none answers it takes
// the folder's lock, removes a socket left by a copy that died and listens itself. A file in a
// folder only the user can enter, never the abstract namespace, which any local user could reach.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        first,       // this is the running copy now
        handedOver,  // a running copy shows its panel: this launch is done
        busy,        // a running copy holds the lock but does not answer
        alone,       // no private runtime folder: runs without being reachable
    };

    // `folder`: where the socket and its lock live; none when there is no private one.
    explicit SingleInstance(std::optional<std::filesystem::path> folder = runtimeFolder(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Start start();

    // $XDG_RUNTIME_DIR when it is a folder of the user's own that nobody else can enter.
    static std::optional<std::filesystem::path> runtimeFolder();

    std::optional<std::filesystem::path> socketPath() const;

Q_SIGNALS:
    // Another launch asked this copy to show its panel.
    void showRequested();

private:
    bool askRunning() const;
    bool lock();
    void serve();

    std::optional<std::filesystem::path> folder_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace brindlecap
