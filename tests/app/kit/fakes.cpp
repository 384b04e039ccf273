/*
 * Implements the test fakes, the fake clock, the gate and the harness declared in the header.
 * FakeClock keeps uptime in microseconds plus the wall-clock date at uptime zero, and `advance`
 * wakes the sleepers that `after` queued. A Gate holds a worker thread on the model's pool until
 * the test opens it, and FakeFeed passes gates before it hands out results. Harness hands its
 * shared fakes to an AppModel it builds on first use. `settle` and `run` pump the Qt event loop
 * until the model's task count stays at zero.
 */
#include "kit/fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace testkit {

using namespace brindlecap;

FakeClock::FakeClock(Date start) : offset_(start) {}

Date FakeClock::now() const {
    // For example, a start of 1'750'000'000 plus an uptime of 1'500'000 µs reads as
    // 1'750'000'001.5.
    return offset_ + static_cast<double>(uptime_) / 1e6;
}

double FakeClock::uptime() const {
    return static_cast<double>(uptime_) / 1e6;
}

void FakeClock::after(double seconds, QObject* context, std::function<void()> wake) {
    // +inf becomes the 1e9-second cap, while NaN and -inf become 0 because NaN > 0 is false. The
    // clamp then makes negative delays due at once: 0.25 s is 250000 µs past the current uptime.
    if (!std::isfinite(seconds)) seconds = seconds > 0 ? 1e9 : 0;
    const auto span = static_cast<std::int64_t>(std::llround(std::clamp(seconds, 0.0, 1e9) * 1e6));
    // `added_` numbers sleepers so equal deadlines wake in the order they were added. `hasContext`
    // keeps apart a context that was never given and one that has since been destroyed, since both
    // leave the QPointer null.
    sleepers_.push_back({uptime_ + span, added_++, context, context != nullptr, std::move(wake)});
}

void FakeClock::advance(std::chrono::microseconds span) {
    const std::int64_t target = uptime_ + span.count();
    // Each pass searches for the earliest sleeper again, because a wake may queue new sleepers
    // that are due before the target.
    while (true) {
        const auto due = std::min_element(
            sleepers_.begin(), sleepers_.end(), [](const Sleeper& a, const Sleeper& b) {
                return std::tie(a.deadline, a.order) < std::tie(b.deadline, b.order);
            });
        if (due == sleepers_.end() || due->deadline > target) break;
        // The sleeper is moved out and erased before it wakes, so a wake that calls `after` cannot
        // invalidate `due`.
        Sleeper sleeper = std::move(*due);
        sleepers_.erase(due);
        // Sets the clocks to the deadline while the sleeper runs, so `now()` inside `wake` reads
        // its due time.
        uptime_ = std::max(uptime_, sleeper.deadline);
        // A sleeper whose context was destroyed is dropped without waking. A sleeper given no
        // context always wakes.
        if (!sleeper.hasContext || sleeper.context) sleeper.wake();
    }
    // Time ends at the target even when no sleeper was due there.
    uptime_ = target;
}

void FakeClock::setNow(Date date) {
    // The offset is chosen so `now()` returns `date` at the current uptime, and uptime itself is
    // unchanged.
    offset_ = date - uptime();
}

std::size_t FakeClock::sleepers() const {
    // Uses the same rule as `advance`: sleepers whose context died stay in the vector but are not
    // counted.
    return static_cast<std::size_t>(std::count_if(
        sleepers_.begin(), sleepers_.end(),
        [](const Sleeper& sleeper) { return !sleeper.hasContext || sleeper.context; }));
}

void Gate::pass() {
    std::unique_lock guard(lock_);
    // Set before blocking, so a test polling `reached()` sees the worker held at the gate.
    reached_ = true;
    changed_.notify_all();
    // The predicate handles spurious wakeups, and it returns at once if `open()` already ran.
    changed_.wait(guard, [&] { return open_; });
}

void Gate::open() {
    std::lock_guard guard(lock_);
    // The gate never closes again, so every later `pass` returns at once.
    open_ = true;
    changed_.notify_all();
}

bool Gate::reached() const {
    std::lock_guard guard(lock_);
    return reached_;
}

corvale::ToolPresence FakeUsage::presence(corvale::Tool tool) {
    const auto it = presences.find(tool);
    return it == presences.end() ? corvale::ToolPresence::missing : it->second;
}

std::vector<corvale::RunningStopper::Outcome> FakeRunning::stop(
    const std::vector<corvale::RunningItem>& items, const Progress& progress) {
    std::vector<corvale::RunningStopper::Outcome> outcomes;
    // Reports each item's index before stopping it, and keeps one outcome per item, in order.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (progress) progress(static_cast<int>(i), items[i]);
        outcomes.push_back({items[i], stopOne(items[i])});
    }
    return outcomes;
}

std::optional<corvale::ScanResult> FakeFeed::next() {
    // The indexed gate is passed before the end check, so with 2 results the calls pass gates[0],
    // gates[1] and then gates[2] before returning nullopt.
    if (given < gates.size() && gates[given]) gates[given]->pass();
    if (given == results.size()) return std::nullopt;
    // The shared gate is passed only before a result, not before the end.
    if (gate) gate->pass();
    return results[given++];
}

std::vector<corvale::Snapshot> FakeDisk::addSnapshot(const corvale::Snapshot& snapshot) {
    // Throws before storing, so a failed write leaves `stored` unchanged.
    if (historyFails) throw std::runtime_error("The history could not be written.");
    stored.push_back(snapshot);
    return stored;
}

std::unique_ptr<ScanFeed> FakeDisk::scan(const corvale::ScanSettings& settings) {
    ++scans;
    return feed(settings);
}

corvale::CleanupReport FakeDisk::clean(const std::vector<corvale::Candidate>& candidates,
                                       const corvale::ScanSettings&, const Progress& progress) {
    corvale::CleanupReport report;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (progress) progress(i, candidates[i]);
        report.outcomes.push_back({candidates[i], cleanOne(candidates[i])});
    }
    return report;
}

bool FakeLoginItem::setEnabled(bool on) {
    // Every request is recorded, even a failing one, and a failing request leaves `state` as it
    // was.
    requests.push_back(on);
    if (fails) return false;
    state = on ? Status::enabled : Status::notRegistered;
    return true;
}

std::optional<brindlecap::InstallPart> FakeInstaller::copy() {
    ++copied;
    return fails;
}

void FakeInstaller::open(std::function<void(bool)> done) {
    ++opened;
    // Calls `done` synchronously, before `open` returns.
    done(starts);
}

void FakePicker::choose(const PickRequest& request,
                        std::function<void(std::vector<std::filesystem::path>)> done) {
    requests.push_back(request);
    // With no queued answer, `done` gets an empty list. Otherwise answers are taken first in,
    // first out.
    if (answers.empty()) return done({});
    auto answer = std::move(answers.front());
    answers.erase(answers.begin());
    done(std::move(answer));
}

void FakeUpdates::start(std::function<void(QString)> onFound, std::function<void()> onEnded) {
    // Only stores the callbacks, so a test calls `found` or `ended` itself.
    found = std::move(onFound);
    ended = std::move(onEnded);
}

// `folder` is declared before `defaults`, so the temporary folder exists when `defaultsFile()` is
// read here.
Harness::Harness() : defaults(std::make_shared<Defaults>(defaultsFile())) {}

Harness::~Harness() {
    // Ends the model before the fakes and the temporary folder it uses.
    model_.reset();
}

Services Harness::services() {
    // The services share the harness's pointers, so a fake changed after `model()` still affects
    // the model.
    Services made;
    made.home = folder.folder("home");
    made.clock = clock;
    made.defaults = defaults;
    made.usage = usage;
    made.running = running;
    made.disk = disk;
    made.loginItem = loginItem;
    made.installer = installer;
    made.picker = picker;
    made.announcer = announcer;
    made.accessibility = accessibility;
    made.updates = updates;
    made.threads = 8;
    return made;
}

AppModel& Harness::model() {
    // Built lazily, so a test can set up fakes and defaults first.
    if (!model_) model_ = std::make_unique<AppModel>(services());
    return *model_;
}

void Harness::restart() {
    model_.reset();
    defaults.reset();  // waits for its file
    // The new Defaults reads the same file, so stored settings carry over to the next model.
    defaults = std::make_shared<Defaults>(defaultsFile());
}

void Harness::settle(std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    // Two quiet passes in a row: work that a pass ran may have posted more.
    int quiet = 0;
    while (quiet < 2) {
        QCoreApplication::processEvents();
        // No model counts as quiet. For example, a quiet pass followed by a pass with pending work
        // resets the count to 0.
        if (!model_ || model_->tasks().pending() == 0) {
            ++quiet;
        } else {
            quiet = 0;
            QThread::msleep(1);  // off-thread work is still running
        }
        // Checked after every pass, quiet ones included.
        if (timer.hasExpired(limit.count())) {
            ADD_FAILURE() << "the model did not settle";
            return;
        }
    }
}

void Harness::run(std::chrono::microseconds span) {
    // Settling first lets posted work queue its sleepers before time moves. Settling again
    // finishes the work that the woken sleepers posted.
    settle();
    clock->advance(span);
    settle();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    // Returns at once, without processing events, when `done` already holds.
    while (!done()) {
        if (timer.hasExpired(limit.count())) {
            ADD_FAILURE() << "the awaited condition never held";
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

}  // namespace testkit
