#include "model/services.h"

#include "corvale/agent_folders.h"
#include "corvale/paths.h"
#include "model/autostart.h"
#include "model/clock.h"
#include "model/core_services.h"
#include "model/defaults.h"
#include "model/local_installer.h"

namespace brindlecap {

namespace {

// Stand-ins until the shell provides the desktop's own (and for a model made without the machine's).
class NoLoginItem final : public LoginItem {
public:
    Status status() override { return Status::notRegistered; }
    bool setEnabled(bool) override { return false; }
};

class NoInstaller final : public Installer {
public:
    bool isInstalled() override { return true; }
    std::optional<InstallPart> copy() override { return InstallPart::program; }
    // done runs before open returns, reporting that nothing started.
    void open(std::function<void(bool)> done) override { done(false); }
    void quit() override {}
};

class NoPicker final : public FilePicker {
public:
    void choose(const PickRequest&,
                std::function<void(std::vector<std::filesystem::path>)> done) override {
        // An empty list, which callers read as a cancel, arrives before choose returns.
        done({});
    }
};

class NoAnnouncer final : public Announcer {
public:
    void announce(const QString&) override {}
};

class NoAccessibility final : public Accessibility {
public:
    bool reducesMotion() override { return false; }
    bool increasesContrast() override { return false; }
};

class NoUpdates final : public Updates {
public:
    bool offersUpdates() override { return false; }
    void start(std::function<void(QString)>, std::function<void()>) override {}
    void install() override {}
};

}  // namespace

Services Services::system() {
    Services services;
    services.home = corvale::homeFolder();
    const auto data = corvale::appDataFolder();
    services.defaults = std::make_shared<Defaults>(Defaults::standardFile());
    services.usage =
        std::make_shared<CoreUsage>(services.home, data, corvale::programEnvironment());
    services.running = std::make_shared<CoreRunning>();
    services.disk = std::make_shared<CoreDisk>(services.home, data);
    // The running program's real path feeds both the autostart entry and the installer.
    const auto program = corvale::realPath("/proc/self/exe");
    const auto autostart =
        std::make_shared<AutostartLoginItem>(AutostartLoginItem::standardFolder(), program);
    // One AutostartLoginItem object serves as the login item and is passed to the installer, so
    // both act on the same entry.
    services.loginItem = autostart;
    services.installer = std::make_shared<LocalInstaller>(
        services.home, corvale::dataHomeFor(services.home), program, autostart);
    services.fillMissing();
    return services;
}

void Services::fillMissing() {
    if (!clock) clock = std::make_shared<SystemClock>();
    if (!defaults) defaults = std::make_shared<Defaults>();
    if (!loginItem) loginItem = std::make_shared<NoLoginItem>();
    if (!installer) installer = std::make_shared<NoInstaller>();
    if (!picker) picker = std::make_shared<NoPicker>();
    if (!announcer) announcer = std::make_shared<NoAnnouncer>();
    if (!accessibility) accessibility = std::make_shared<NoAccessibility>();
    if (!updates) updates = std::make_shared<NoUpdates>();
}

}  // namespace brindlecap
