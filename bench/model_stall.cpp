// model_stall HOME: drives the application model (QCoreApplication, the real core services) through
// its phases one after another, a usage refresh over HOME's agent logs, a look at what is running,
// a disk scan and the removal of everything it judged safe, while a 1 ms timer on the GUI thread
// measures how late its event loop runs. HOME stands in for the home folder (HOME and the XDG
// folders point into it; nothing outside it is written); its spending cache is removed first so
// that the refresh reads the logs cold. The disk phases work on a synthetic home of 250,000 files
// made in a temporary folder of its own and removed at the end (model_stall_disk.h). Prints one
// line per phase (its seconds, its longest stall and how much of that the GUI thread spent
// running), then "usage_s=A running_s=B scan_s=C remove_s=D max_stall_ms=E": each phase's seconds
// and the longest stall over all.
#include <qcoro/qcorotask.h>
#include <stdlib.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvale/paths.h"
#include "model/app_model.h"
#include "model/core_services.h"
#include "model_stall_disk.h"

namespace {

namespace fs = std::filesystem;
using brindlecap::AppModel;

// How late the GUI thread's event loop runs: a 1 ms timer notes the longest gap beyond its
// interval between two of its ticks, and how much of that gap the thread spent running (the rest
// it waited for a core: on a loaded machine the scheduler's share, not the model's).
class StallProbe {
public:
    struct Stall {
        double ms = 0;
        double runningMs = 0;
    };

    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpu();
        timer_.start();
    }
    // The longest stall since the last call.
    Stall take() {
        tick();
        return std::exchange(worst_, Stall());
    }

private:
    static qint64 threadCpu() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 cpu = threadCpu();
        const double late = static_cast<double>(now - last_ - 1'000'000) / 1e6;
        if (late > worst_.ms) worst_ = {late, static_cast<double>(cpu - lastCpu_) / 1e6};
        last_ = now;
        lastCpu_ = cpu;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    Stall worst_;
};

// One step of the model to time; its result is a short note on what it found.
struct Phase {
    const char* name;  // its figure is printed as NAME_s
    QCoro::Task<std::string> (*run)(AppModel* model);
};

QCoro::Task<std::string> usage(AppModel* model) {
    co_await model->refreshUsage();
    const auto& spending = model->spending();
    co_return std::to_string(spending ? spending->items.size() : 0) + " spending items, " +
        std::to_string(model->limits().size()) + " limits";
}

QCoro::Task<std::string> running(AppModel* model) {
    co_await model->lookRunning();
    co_return std::to_string(model->running().size()) + " items";
}

// In order; each runs once, the stall probe across them all.
const std::vector<Phase> phases{{"usage", usage},
                                {"running", running},
                                {"scan", stall::scanDisk},
                                {"remove", stall::removeSafe}};

QCoro::Task<> runPhases(AppModel* model, StallProbe* probe) {
    std::string figures;
    double worst = 0;
    probe->start();
    for (const Phase& phase : phases) {
        QElapsedTimer timer;
        timer.start();
        const std::string note = co_await phase.run(model);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const auto stall = probe->take();
        worst = std::max(worst, stall.ms);
        std::printf("%s: %.3f s, longest stall %.1f ms (%.1f ms of it running), %s\n", phase.name,
                    seconds, stall.ms, stall.runningMs, note.c_str());
        char figure[64];
        std::snprintf(figure, sizeof figure, "%s_s=%.3f ", phase.name, seconds);
        figures += figure;
    }
    std::printf("%smax_stall_ms=%.1f\n", figures.c_str(), worst);
    std::fflush(stdout);
    QCoreApplication::quit();
}

// Points the home folder and the XDG folders into `home`.
void sandbox(const fs::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: model_stall HOME\n");
        return 2;
    }
    std::error_code error;
    const fs::path home = fs::weakly_canonical(fs::absolute(argv[1]), error);
    if (error || !fs::is_directory(home)) {
        std::fprintf(stderr, "model_stall: %s is not a folder\n", argv[1]);
        return 2;
    }
    sandbox(home);
    const fs::path data = corvale::appDataFolder();
    fs::remove(data / "spending.plist", error);  // a cold read of the logs

    QElapsedTimer making;
    making.start();
    std::unique_ptr<stall::SyntheticHome> disk;
    try {
        disk = std::make_unique<stall::SyntheticHome>();
    } catch (const std::exception& problem) {
        std::fprintf(stderr, "model_stall: the synthetic home could not be made: %s\n",
                     problem.what());
        return 1;
    }
    std::printf("made %llu files at %s in %.1f s\n", static_cast<unsigned long long>(disk->files()),
                disk->path().c_str(), static_cast<double>(making.nsecsElapsed()) / 1e9);

    QCoreApplication application(argc, argv);
    brindlecap::Services services;
    services.home = home;
    services.usage = std::make_shared<brindlecap::CoreUsage>(home, data);
    services.running = std::make_shared<brindlecap::CoreRunning>();
    services.disk = disk->disk();
    // The rest are stand-ins: the system clock, settings in memory (nothing is written).
    AppModel model(std::move(services));

    StallProbe probe;
    QTimer::singleShot(0, &model, [&] { runPhases(&model, &probe); });
    return QCoreApplication::exec();
}
