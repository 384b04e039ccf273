#include "model/services.h"

#include "corvale/paths.h"
#include "model/clock.h"
#include "model/core_services.h"
#include "model/defaults.h"

namespace brindlecap {

namespace {

// Stand-ins until the shell, or the settings operations, provide the desktop's own.
class NoLoginItem final : public LoginItem {
public:
    Status status() override { return Status::notRegistered; }
    bool setEnabled(bool) override { return false; }
};

class NoInstaller final : public Installer {
public:
    bool isInstalled() override { return true; }
    bool copy() override { return false; }
    void open(std::function<void(bool)> done) override { done(false); }
    void quit() override {}
};

class NoPicker final : public FilePicker {
public:
    void choose(const PickRequest&, std::function<void(std::vector<std::filesystem::path>)> done) override {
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
    void start(std::function<void(QString)>, std::function<void()>) override {}
    void install() override {}
};

}  // namespace

Services Services::system() {
    Services services;
    services.home = corvale::homeFolder();
    const auto data = corvale::appDataFolder();
    services.clock = std::make_shared<SystemClock>();
    services.defaults = std::make_shared<Defaults>(Defaults::standardFile());
    services.usage = std::make_shared<CoreUsage>(services.home, data);
    services.running = std::make_shared<CoreRunning>();
    services.disk = std::make_shared<CoreDisk>(services.home, data);
    services.loginItem = std::make_shared<NoLoginItem>();
    services.installer = std::make_shared<NoInstaller>();
    services.picker = std::make_shared<NoPicker>();
    services.announcer = std::make_shared<NoAnnouncer>();
    services.accessibility = std::make_shared<NoAccessibility>();
    services.updates = std::make_shared<NoUpdates>();
    return services;
}

}  // namespace brindlecap
