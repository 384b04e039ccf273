// disk_page N: the Disk tab's page on a model of stand-ins whose scan found one row of N items
// (safe build folders, each moved to the Trash), shown offscreen in a window as wide as the
// island. Times each change from its start until the page first paints it done: opening the row,
// ticking one item, scrolling a screen down it, its "Select all", and single steps of a removal's
// progress (the cleaner's callback on the pool, as a real removal makes it). Prints a line per
// phase, then "open_ms=A select_all_ms=B step_ms=C rss_mb=D": step_ms the median of the steps,
// rss_mb the process's largest resident size (VmHWM).
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "look/desktop_settings.h"
#include "look/fitted_scroll.h"
#include "look/link_button.h"
#include "look/section_head.h"
#include "model/app_model.h"
#include "model/services.h"
#include "model/wording.h"
#include "pages/disk_view.h"

namespace {

using brindlecap::AppModel;
using corvale::Candidate;
using corvale::Category;
using corvale::Safety;

constexpr int kSteps = 9;   // removal steps timed
constexpr int kRoom = 660;  // the page's room under the island's header on a tall screen
constexpr int kWidth = 440;

// The row's items: build folders of 1 MB and more, all different sizes, largest first.
std::vector<Candidate> leftovers(int count) {
    std::vector<Candidate> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string name = "app" + std::to_string(i) + "/node_modules";
        const std::string path = "/home/me/Projects/" + name;
        items.emplace_back("buildFolders:" + path, Category::buildFolders, name,
                           "Not built for 3 weeks.", std::int64_t(2'000'000'000) - i * 50'000,
                           std::nullopt, Safety::safe, corvale::CleanupAction::Trash{{path}},
                           std::filesystem::path(path), std::nullopt);
    }
    return items;
}

// The removal's cleaner: reports each candidate as the real one does (on the pool, before
// touching it), one at a time as the bench lets it, then cleans the rest without a word.
class SteppedDisk final : public brindlecap::DiskService {
public:
    void allow(int steps) {
        const std::lock_guard hold(lock_);
        allowed_ = steps;
        changed_.notify_all();
    }

    corvale::DiskSpace space() override { return {500'000'000'000, 100'000'000'000}; }
    std::vector<corvale::Snapshot> history() override { return {}; }
    std::vector<corvale::Snapshot> addSnapshot(const corvale::Snapshot&) override { return {}; }
    std::unique_ptr<brindlecap::ScanFeed> scan(const corvale::ScanSettings&) override {
        struct Nothing final : brindlecap::ScanFeed {
            std::optional<corvale::ScanResult> next() override { return std::nullopt; }
        };
        return std::make_unique<Nothing>();
    }
    corvale::ScanResult trash() override { return corvale::ScanResult(Category::trash, {}); }
    corvale::CleanupReport clean(const std::vector<Candidate>& candidates,
                                 const corvale::ScanSettings&, const Progress& progress) override {
        corvale::CleanupReport report;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            {
                std::unique_lock hold(lock_);
                changed_.wait(hold, [&] { return allowed_ > int(i); });
            }
            if (i <= kSteps) progress(i, candidates[i]);
            report.outcomes.push_back({candidates[i], std::nullopt});
        }
        return report;
    }
    std::vector<std::string> foundProjectFolders() override { return {}; }
    std::vector<std::string> addingProjectFolder(const std::filesystem::path&,
                                                 const std::vector<std::string>& folders) override {
        return folders;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int allowed_ = 0;
};

// The model asks these nothing while the page is timed.
struct NoUsage final : brindlecap::UsageService {
    std::optional<std::vector<corvale::Limit>> claudeLimits(corvale::Date) override { return {}; }
    std::optional<corvale::CodexLimits::Answer> codexLimits() override { return {}; }
    corvale::Spending spending(corvale::Date) override { return {}; }
    corvale::ToolPresence presence(corvale::Tool) override {
        return corvale::ToolPresence::missing;
    }
    void addSearchFolder(const std::filesystem::path&) override {}
    void forgetKey(const std::string&) override {}
};
struct NoRunning final : brindlecap::RunningService {
    std::vector<corvale::RunningItem> scan() override { return {}; }
    std::vector<corvale::RunningStopper::Outcome> stop(const std::vector<corvale::RunningItem>&,
                                                       const Progress&) override {
        return {};
    }
};

// Notes the first paint of the page that shows a change.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QWidget& page) : page_(page) { qApp->installEventFilter(this); }
    // From now on, waits for a paint of the page once `shown` holds.
    void expect(std::function<bool()> shown) {
        shown_ = std::move(shown);
        seen_ = false;
    }
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && shown_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            seen_ = (widget == &page_ || page_.isAncestorOf(widget)) && shown_();
        }
        return false;
    }

private:
    const QWidget& page_;
    std::function<bool()> shown_;
    bool seen_ = false;
};

// Milliseconds from `change` until the page paints with `shown` holding.
template <class Change>
double timed(PaintWatch& paints, Change change, std::function<bool()> shown) {
    QElapsedTimer timer;
    timer.start();
    paints.expect(std::move(shown));
    change();
    while (!paints.seen()) QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the springs and fades of the last change run out.
void rest() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;  // kB
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count < 2 + kSteps) {
        std::fprintf(stderr, "usage: disk_page N (N >= %d)\n", 2 + kSteps);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Paints follow a change at once rather than after the platform's 5 ms pause.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        ::setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
    QApplication application(argc, argv);
    brindlecap::DesktopSettings::shared().setReduceMotion(false);

    auto disk = std::make_shared<SteppedDisk>();
    brindlecap::Services services;
    services.home = "/home/me";  // never read: the stand-ins answer for it
    services.usage = std::make_shared<NoUsage>();
    services.running = std::make_shared<NoRunning>();
    services.disk = disk;
    services.fillMissing();
    AppModel model(std::move(services));
    model.lastScan.set(model.currentDate());
    model.results.set(
        {{Category::buildFolders, corvale::ScanResult(Category::buildFolders, leftovers(count))}});
    const std::string rowId = model.rows().front().id;

    // The page at the top of a window of the island's width, at its height for that width.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new brindlecap::DiskView(model);
    view->setRoom(kRoom);
    column->addWidget(view);
    column->addStretch();
    window.resize(kWidth, kRoom + 40);
    window.show();
    rest();
    const std::string firstId = model.rows().front().items.front().id();
    PaintWatch paints(*view);

    const double open = timed(
        paints, [&] { view->rowLine(rowId)->chevron()->click(); },
        [&] { return view->itemLine(firstId) != nullptr; });
    std::printf("opened a row of %d items: %.1f ms\n", count, open);
    rest();

    // One tick, and a screen further down the row.
    const auto& items = model.rows().front().items;
    brindlecap::DiskLine* third = view->itemLine(items[2].id());
    const double tickOne = timed(
        paints, [&] { third->button()->click(); },
        [&] { return third->state().mark == brindlecap::TickBox::Mark::on; });
    rest();
    QScrollBar* bar = view->scroll()->area()->verticalScrollBar();
    // About the last line of the next screen: made only once it scrolls near.
    const double pitch = brindlecap::DiskLineLayout::height + brindlecap::LineList::spacing;
    const std::string below = items[std::size_t(2 * bar->pageStep() / pitch)].id();
    const double scroll = timed(
        paints, [&] { bar->setValue(bar->value() + bar->pageStep()); },
        [&] { return view->itemLine(below) != nullptr; });
    rest();
    std::printf("ticked one item: %.1f ms; scrolled a screen: %.1f ms\n", tickOne, scroll);

    auto* link = qobject_cast<brindlecap::LinkButton*>(view->groupHead(Safety::safe)->trailing());
    const double selectAll = timed(
        paints, [&] { link->click(); },
        [&] { return link->text() == QStringLiteral("Select none"); });
    rest();
    std::printf("ticked all %zu: %.1f ms\n", model.selected().size(), selectAll);

    // The first step comes with the press; the next ones are each one progress call.
    model.remove();
    disk->allow(1);
    const QString first = brindlecap::Wording::isolated(QStringLiteral("app0/node_modules"));
    while (model.hint() != first) QCoreApplication::processEvents();
    rest();
    std::vector<double> steps;
    for (int i = 1; i <= kSteps; ++i) {
        const QString title = QStringLiteral("Deleting %1 of %2").arg(i + 1).arg(count);
        steps.push_back(timed(
            paints, [&] { disk->allow(i + 1); },
            [&] { return view->footer()->mainButton()->text() == title; }));
    }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const double step = sorted[sorted.size() / 2];
    std::printf("removal steps: median %.1f ms, slowest %.1f ms\n", step, sorted.back());
    disk->allow(count);
    QElapsedTimer ending;
    ending.start();
    while (model.removing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("the removal ended in %.1f ms; %zu rows left\n",
                double(ending.nsecsElapsed()) / 1e6, model.rows().size());

    std::printf("open_ms=%.1f select_all_ms=%.1f step_ms=%.1f rss_mb=%.1f\n", open, selectAll, step,
                peakMegabytes());
    std::fflush(stdout);
    return 0;
}
