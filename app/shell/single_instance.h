#pragma once

#include <QObject>
#include <filesystem>
#include <string>
#include <variant>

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
        alone,       // this copy holds the lock but cannot listen: later launches cannot reach it
        failed,      // no private folder or no lock file to be had: `problem` says why
    };

    // Why no private runtime folder could be had, as one sentence.
    struct Unusable {
        std::string reason;
    };
    using Folder = std::variant<std::filesystem::path, Unusable>;

    // `folder`: where the socket and its lock live.
    explicit SingleInstance(Folder folder = runtimeFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    Start start();
    // Why `start` failed, as one sentence; empty unless it did.
    const std::string& problem() const { return problem_; }

    // $XDG_RUNTIME_DIR when it is a folder of the user's own that nobody else can enter and the
    // user can write to; else a folder of our own under /tmp.
    static Folder runtimeFolder();
    // The same from the value of XDG_RUNTIME_DIR (none when unset) and the temporary folder.
    static Folder runtimeFolder(const char* runtimeDir, const std::filesystem::path& temporary);

    std::filesystem::path socketPath() const;

Q_SIGNALS:
    // Another launch asked this copy to show its panel.
    void showRequested();

private:
    enum class Lock { held, taken, failed };

    bool askRunning() const;
    Lock lock();
    void serve();

    Folder folder_;
    std::string problem_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace brindlecap
