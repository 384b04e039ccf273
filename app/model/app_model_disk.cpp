// The disk side of the model: scans, rows, ticks and removal.
#include <QStringList>
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "corvale/docker_scanner.h"
#include "corvale/monitor.h"
#include "corvale/threads.h"
#include "model/app_model.h"
#include "model/wording.h"

namespace brindlecap {

using namespace Qt::StringLiterals;
using corvale::Candidate;
using corvale::Category;
using corvale::Safety;

namespace {

// Candidates smaller than this are not worth a row.
constexpr std::int64_t rowFloor = 1'000'000;
// How long the confirmation must have been shown before a press confirms it.
constexpr double confirmDelay = 0.5;
// How old the last scan may be when the Disk tab opens without scanning again.
constexpr double scanFresh = 3600;

// Converts with QString::fromStdString, which reads the bytes as UTF-8; every core string reaches
// the UI through here.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

bool goesToTrash(const Candidate& candidate) {
    // A candidate with no action counts as not going to the Trash, so callers treat it as lost for
    // good.
    return candidate.action() && candidate.action()->goesToTrash();
}

// The explanation after the row title: the safe one, then the one for any other safety.
std::pair<QString, QString> explanation(Category category) {
    // Each case returns both sentences; categories with a single sentence repeat it in both slots
    // so that callers never need to check for an empty one.
    switch (category) {
        case Category::docker:
            return {u"Docker makes this again on the next build."_s,
                    u"Images and volumes no container uses now. Gone is gone."_s};
        case Category::worktrees:
            return {u"All merged into main."_s,
                    u"Not in main yet, or holds files that aren't in git."_s};
        case Category::buildFolders: {
            const QString both = u"Comes back on the next install or build."_s;
            return {both, both};
        }
        case Category::simulators:
            return {u"For an iOS version that's no longer installed."_s,
                    u"The simulators stay. Their apps and test data go."_s};
        case Category::xcode:
            return {u"Xcode makes this again by itself."_s, u"Old archives and device files."_s};
        case Category::android: {
            const QString both = u"Not started in a month."_s;
            return {both, both};
        }
        case Category::caches:
            return {u"Fills up again by itself."_s,
                    u"From programs that have nothing open right now."_s};
        case Category::apps: {
            const QString both = u"Not opened in a long time."_s;
            return {both, both};
        }
        case Category::agents: {
            const QString both =
                u"Only what they download or make again. Conversations, settings and logins stay."_s;
            return {both, both};
        }
        case Category::models: {
            const QString both = u"Getting a model back means downloading it again."_s;
            return {both, both};
        }
        case Category::trash:
            return {
                u"What Brindlecap moved to the Trash. Emptying it frees the space."_s,
                u"Moved to the Trash by Brindlecap. Look at it there before it goes for good."_s};
    }
    // Reached only by a value outside the enum; both strings are then empty.
    return {};
}

// "1 build folder", "3 build folders".
QString counted(std::size_t n, const QString& one, const QString& many) {
    // n is 1 → "1 build folder"; 3 → "3 build folders"; 0 also takes the plural, "0 build
    // folders".
    return n == 1 ? u"1 "_s + one : QString::number(n) + u' ' + many;
}

}  // namespace

// A folder's or an app's name.
QString candidateTitle(const Candidate& candidate) {
    // The title goes through Wording::isolated, the same treatment the reason gets below, since
    // both can carry names from the disk.
    return Wording::isolated(candidate.title());
}

// The reason may quote names of the candidate's own (a path inside a worktree, a folder in use).
QString candidateDetail(const Candidate& candidate) {
    // Gives "<title>. <reason>", both parts passed through Wording::isolated.
    return candidateTitle(candidate) + u". "_s + Wording::isolated(candidate.reason());
}

std::int64_t total(const std::vector<Candidate>& candidates) {
    std::int64_t sum = 0;
    // An empty list sums to 0.
    for (const Candidate& candidate : candidates) sum += candidate.bytes();
    return sum;
}

QString categoryTitle(Category category, Safety safety) {
    // Docker is the only category whose title depends on safety: the safe row holds its build
    // cache and the review row its images.
    switch (category) {
        case Category::docker:
            return safety == Safety::safe ? u"Docker build cache"_s : u"Docker images"_s;
        case Category::worktrees:
            return u"Worktrees"_s;
        case Category::buildFolders:
            return u"Build folders"_s;
        case Category::simulators:
            return u"Simulators"_s;
        case Category::xcode:
            return u"Xcode"_s;
        case Category::android:
            return u"Android emulators"_s;
        case Category::caches:
            return u"Caches"_s;
        case Category::apps:
            return u"Unused apps"_s;
        case Category::agents:
            return u"Claude and Codex caches"_s;
        case Category::models:
            return u"Local models"_s;
        case Category::trash:
            return u"Trash"_s;
    }
    return {};
}

QString categoryDetail(Category category, Safety safety) {
    const auto [safe, other] = explanation(category);
    // For example, buildFolders at review gives "Build folders. Comes back on the next install or
    // build.", because that category repeats one sentence in both slots.
    return categoryTitle(category, safety) + u". "_s + (safety == Safety::safe ? safe : other);
}

QString AppModel::DiskRow::detail() const {
    // A row holding exactly one item describes that item; a row with more describes its category.
    if (items.size() == 1) return candidateDetail(items.front());
    return categoryDetail(category, safety);
}

std::optional<QString> AppModel::DiskRow::afterwards() const {
    // A std::set, so candidates with the same text count once.
    std::set<std::string> texts;
    bool someToTrash = false;
    for (const Candidate& item : items) {
        if (!item.action()) continue;
        if (const auto words = item.action()->afterwards()) texts.insert(*words);
        // This counts every item that has an action, including items that have no afterwards text.
        someToTrash = someToTrash || item.action()->goesToTrash();
    }
    // For example, two items with the same text give that text. Two different texts where any item
    // goes to the Trash give "partly to the Trash"; otherwise they give "gone at once".
    if (texts.empty()) return std::nullopt;
    if (texts.size() == 1) return text(*texts.begin());
    return someToTrash ? u"partly to the Trash"_s : u"gone at once"_s;
}

// ---- Scanning

void AppModel::refreshDisk() {
    // The free space is read on every call, even when the scan is skipped.
    disk.set(services_.disk->space());
    // Skips the scan when the last one is no more than scanFresh old, counted in currentDate's
    // units. With no earlier scan it always scans.
    if (lastScan() && currentDate() - *lastScan() <= scanFresh) return;
    tasks_.spawn([this] { return scan(); });
}

void AppModel::rescan() {
    // A press during a scan only sets a flag that the running scan reads when it ends. Several
    // presses still cause only one more scan.
    if (isScanning()) {
        scanAgain = true;
        return;
    }
    tasks_.spawn([this] { return scan(); });
}

corvale::ScanSettings AppModel::scanSettings() const {
    corvale::ScanSettings settings(home());
    // A chosen list replaces the folders the disk service finds, even when that list is empty.
    settings.roots = chosenFolders() ? *chosenFolders() : services_.disk->foundProjectFolders();
    return settings;
}

namespace {

// The next result of a scan, on the pool; the engine reports no errors, and should one escape the
// scan ends there. A thread the system refused ends more than the scan (Tasks::onThreadRefused).
struct Next {
    // Owned by scan()'s frame, which outlives every call.
    ScanFeed* feed;
    // Points at a local in scan(); set when the feed throws anything other than ThreadRefused.
    bool* failed;
    // Runs on the pool. Returning nullopt after a failure makes scan() end its loop exactly as it
    // does at the end of the feed.
    std::optional<corvale::ScanResult> operator()() const {
        try {
            return feed->next();
        } catch (const corvale::ThreadRefused&) {
            // Rethrown so it leaves the scan and reaches the task runner, rather than being
            // counted as a scan failure.
            throw;
        } catch (...) {
            *failed = true;
            return std::nullopt;
        }
    }
};

}  // namespace

QCoro::Task<> AppModel::scan() {
    // Runs one scan per round. The loop condition reads scanAgain and clears it, so a rescan()
    // press made during the scan starts exactly one more round.
    do {
        // Tested and set with no suspension between: one scan at a time, none while removing.
        if (isScanning() || removing()) co_return;
        // Setting the flag before the first co_await makes a second scan() that arrives meanwhile
        // return at the check above.
        isScanning.set(true);
        // Removals recorded during an earlier scan must not filter this one, whose results are
        // measured fresh.
        cleanedWhileScanning_.clear();
        trashWhileScanning_.reset();

        // The pool's jobs get plain pointers (the feed lives in this frame until the scan ends) and
        // are named before the co_await (GCC 12 destroys a closure made inside one twice).
        std::unique_ptr<ScanFeed> feed = services_.disk->scan(scanSettings());
        bool failed = false;
        // Both pointers stay valid because the feed and the flag live in this coroutine frame
        // until the loop ends.
        const Next next{feed.get(), &failed};
        while (true) {
            // Each result is applied as it arrives, so rows fill in one category at a time;
            // insert_or_assign replaces that category's earlier result.
            std::optional<corvale::ScanResult> result = co_await tasks_.offMain(next);
            if (!result) break;
            // Must come before the store: the result may list items that a removal finished while
            // this scan was running.
            keepRemovedOut(*result);
            animate({0.5, 1.0}, [&] {
                results.modify(
                    [&](auto& all) { all.insert_or_assign(result->category, std::move(*result)); });
            });
        }
        // An unfinished feed waits for the scan's threads as it goes: let the pool wait.
        if (failed) {
            // Once released, the frame's unique_ptr deletes nothing; only the pool job frees the
            // feed.
            auto drop = [dropped = feed.release()] { delete dropped; };
            co_await tasks_.offMain(drop);
        }

        // Ticks on items that no longer appear in any row (gone, now below rowFloor, or without an
        // action) are dropped, so that selection() and warning() match what is shown.
        std::set<std::string> listed;
        for (const DiskRow& row : rows()) {
            for (const Candidate& item : row.items) listed.insert(item.id());
        }
        selected.modify([&](auto& ids) {
            std::erase_if(ids, [&](const auto& id) { return !listed.contains(id); });
        });
        // lastScan is set before isScanning is cleared, so refreshDisk and isLooking see a
        // finished scan as soon as the flag drops.
        disk.set(services_.disk->space());
        lastScan.set(currentDate());
        // While this flag stays true, finish() records removals for keepRemovedOut; clearing it
        // ends that recording.
        isScanning.set(false);
    } while (std::exchange(scanAgain, false));
}

// A result measured before a removal that ended during its scan lists what is gone: leave that out,
// and keep the Trash as the removal left it.
void AppModel::keepRemovedOut(corvale::ScanResult& result) {
    // The Trash from the removal's job replaces the scanned one whole, because the job measured it
    // after the cleaner ran.
    if (result.category == Category::trash && trashWhileScanning_) {
        result = *trashWhileScanning_;
        return;
    }
    // An empty set means no removal ended during this scan, so the result is kept as it is.
    if (cleanedWhileScanning_.empty()) return;
    std::erase_if(result.candidates, [&](const Candidate& candidate) {
        return cleanedWhileScanning_.contains(candidate.id());
    });
}

// ---- Rows

void AppModel::resultsDidSet() {
    // Safe rows come first and review rows after; within each group the largest total comes first.
    std::vector<DiskRow> all = makeRows(Safety::safe);
    std::vector<DiskRow> review = makeRows(Safety::review);
    all.insert(all.end(), std::make_move_iterator(review.begin()),
               std::make_move_iterator(review.end()));
    rows.set(std::move(all));
}

// Categories are visited in corvale::allCategories order, and the stable sort at the end keeps
// that order among rows of equal size.
std::vector<AppModel::DiskRow> AppModel::makeRows(Safety safety) const {
    std::vector<std::pair<std::int64_t, DiskRow>> made;
    const auto& all = results();
    for (const Category category : corvale::allCategories) {
        const auto found = all.find(category);
        if (found == all.end()) continue;
        std::vector<Candidate> items;
        for (const Candidate& candidate : found->second.candidates) {
            // Keeps candidates of the given safety that have an action and at least rowFloor
            // bytes; for example, 999,999 bytes is left out and 1,000,000 is kept.
            if (candidate.safety() == safety && candidate.action() && candidate.bytes() >= rowFloor)
                items.push_back(candidate);
        }
        if (items.empty()) continue;
        // Largest first; the stable sort keeps the scan's order among candidates of equal size.
        std::stable_sort(items.begin(), items.end(), [](const Candidate& a, const Candidate& b) {
            return a.bytes() > b.bytes();
        });
        // A lone unused app is titled by its own name; every other row is titled by its category.
        QString title = category == Category::apps && items.size() == 1
                            ? candidateTitle(items.front())
                            : categoryTitle(category, safety);
        // The id joins the safety's case name and the category's raw value with "-", so a safe row
        // and a review row of one category get different ids.
        std::string id =
            std::string(corvale::caseName(safety)) + "-" + std::string(corvale::rawValue(category));
        const std::int64_t size = total(items);
        made.emplace_back(
            size, DiskRow{std::move(id), category, std::move(title), safety, std::move(items)});
    }
    std::stable_sort(made.begin(), made.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<DiskRow> sorted;
    for (auto& [size, row] : made) sorted.push_back(std::move(row));
    return sorted;
}

bool AppModel::isLooking() const {
    // Once any row exists, the panel counts as showing results, even while a scan is still
    // running.
    if (!rows().empty()) return false;
    // With no rows, it is still looking while a scan runs or before any scan has finished; after
    // that, an empty list means nothing was found.
    return isScanning() || !lastScan();
}

std::vector<QString> AppModel::safeNames() const {
    std::vector<QString> names;
    for (const DiskRow& row : rows()) {
        // Only safe rows are named. They come in row order, largest first, which leftBehind relies
        // on when it cuts the list.
        if (row.safety != Safety::safe) continue;
        const std::size_t n = row.items.size();
        switch (row.category) {
            case Category::worktrees:
                names.push_back(counted(n, u"worktree"_s, u"worktrees"_s));
                break;
            case Category::buildFolders:
                names.push_back(counted(n, u"build folder"_s, u"build folders"_s));
                break;
            case Category::simulators:
                names.push_back(counted(n, u"simulator"_s, u"simulators"_s));
                break;
            case Category::xcode:
                names.push_back(u"Xcode build data"_s);
                break;
            case Category::caches:
                names.push_back(u"caches"_s);
                break;
            case Category::apps:
                // A single app is named by its own title; several are counted, as in "4 apps".
                names.push_back(n == 1 ? candidateTitle(row.items.front())
                                       : QString::number(n) + u" apps"_s);
                break;
            case Category::models:
                names.push_back(u"local models"_s);
                break;
            case Category::trash:
                names.push_back(u"the Trash"_s);
                break;
            case Category::docker:
            case Category::android:
            case Category::agents:
                // These categories use the row title as it stands.
                names.push_back(row.title);
                break;
        }
    }
    return names;
}

QString AppModel::defaultHint() const {
    // Why the scan is partial, each reason once, in category order.
    QStringList partial;
    // results() is a map keyed by Category, so reasons come out in enum order.
    for (const auto& [category, result] : results()) {
        if (result.incomplete && !partial.contains(text(*result.incomplete)))
            partial << text(*result.incomplete);
    }
    if (rows().empty()) {
        // With no rows: while looking the hint gives the wait. After that it gives the
        // partial-scan reasons, or says nothing was found if there are none.
        if (isLooking()) return u"Takes about a minute."_s;
        return partial.isEmpty() ? u"Nothing to clean up."_s : partial.join(u' ');
    }
    // With rows, the hint is the partial-scan reasons, then the growth rate when Growth::perDay
    // gives one, then the prompt to tick.
    QString hint = partial.isEmpty() ? QString() : partial.join(u' ') + u' ';
    if (const auto rate = corvale::Growth::perDay(history(), now()))
        hint += u"Growing "_s + Wording::gigabytes(*rate) + u" a day. "_s;
    return hint + u"Tick what can go."_s;
}

std::optional<QString> AppModel::dockerNote() const {
    const auto docker = results().find(Category::docker);
    // A missing note, or the scanner's not-running note, shows nothing.
    if (docker == results().end() || !docker->second.note ||
        *docker->second.note == corvale::DockerScanner::notRunning)
        return std::nullopt;
    // The note may quote an address from Docker's own configuration.
    return Wording::isolated(*docker->second.note);
}

// ---- Ticks and the confirmation

void AppModel::choose(const std::vector<std::string>& ids, bool on) {
    // Ticks are frozen during a removal; finish() prunes them when it ends.
    if (removing()) return;
    tick(selected, ids, on);
}

// Gives the ticked candidates in row order, then item order. Ticked ids that match no row are
// ignored.
std::vector<const Candidate*> AppModel::selection() const {
    const auto& ticked = selected();
    std::vector<const Candidate*> chosen;
    for (const DiskRow& row : rows()) {
        for (const Candidate& item : row.items) {
            // A raw pointer to the item inside its row.
            if (ticked.contains(item.id())) chosen.push_back(&item);
        }
    }
    return chosen;
}

// Only review rows are considered: ticking only safe items gives nullopt, and remove() then acts
// without asking.
std::optional<QString> AppModel::warning() const {
    struct Entry {
        QString name;
        bool comesBack;  // goes to the Trash
    };
    const auto& ticked = selected();
    std::vector<Entry> entries;
    for (const DiskRow& row : rows()) {
        // Safe rows never need a confirmation.
        if (row.safety != Safety::review) continue;
        std::vector<const Candidate*> chosen;
        for (const Candidate& item : row.items) {
            if (ticked.contains(item.id())) chosen.push_back(&item);
        }
        if (chosen.empty()) continue;
        if (chosen.size() == 1) {
            // A row holding only this item already names it in its title; a single unused app's
            // title is its own name anyway, so apps use the candidate's title.
            const QString name = row.items.size() == 1 && row.category != Category::apps
                                     ? row.title
                                     : candidateTitle(*chosen.front());
            entries.push_back({name, goesToTrash(*chosen.front())});
            continue;
        }
        // The first ticked item that does not go to the Trash decides the row, so a row counts as
        // lost as soon as any of its ticked items is.
        const auto lasting = std::find_if(chosen.begin(), chosen.end(),
                                          [](const Candidate* c) { return !goesToTrash(*c); });
        const Candidate& representative = **(lasting != chosen.end() ? lasting : chosen.begin());
        entries.push_back({row.title + u" ("_s + QString::number(chosen.size()) + u" items)"_s,
                           goesToTrash(representative)});
    }
    if (entries.empty()) return std::nullopt;

    const bool someLost =
        std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.comesBack; });
    std::vector<QString> names;
    for (const Entry& entry : entries) {
        if (!someLost || !entry.comesBack) names.push_back(entry.name);
    }
    // Four or more names shrink to two plus a count; for example, 5 names become the first two and
    // "3 more". Three are listed in full.
    if (names.size() >= 4) {
        const std::size_t others = names.size() - 2;
        names.resize(2);
        names.push_back(QString::number(others) + u" more"_s);
    }
    const QString opening =
        someLost ? u"This won't come back on its own: "_s : u"This goes to the Trash: "_s;
    return opening + Wording::list(names) + u'.';
}

void AppModel::selectedDidSet(const std::set<std::string>& previous) {
    // Any change to the ticks withdraws the confirmation, so a confirmation always concerns the
    // ticks it warned about.
    if (selected() != previous) asks.set(false);
}

void AppModel::asksDidSet(bool previous) {
    // Acts only on a change from false to true: it stamps the moment for remove()'s delay check
    // and announces the warning text.
    if (previous || !asks()) return;
    askedAt = currentDate();
    if (const auto text = warning()) announce(*text);
}

// ---- Removal

void AppModel::remove() {
    const std::vector<const Candidate*> chosen = selection();
    // A press with nothing ticked, or during a removal, does nothing.
    if (chosen.empty() || removing()) return;
    // Only a selection with a warning needs two presses; safe-only ticks are removed at once.
    if (!asks() && warning()) {
        asks.set(true);  // this press only asks
        return;
    }
    const double since = currentDate() - askedAt;
    // For example, a second press 0.3 after asking is ignored, while one at 0.6 confirms. A
    // negative difference, with the clock set back, is let through.
    if (since >= 0 && since < confirmDelay) return;  // a quick double press cannot confirm
    std::vector<Candidate> candidates;
    candidates.reserve(chosen.size());
    // Copies are taken because the pointers point into rows, which finish() rebuilds.
    for (const Candidate* candidate : chosen) candidates.push_back(*candidate);
    asks.set(false);
    // Setting removing blocks choose() and any new scan() until finish() clears it.
    removing.set(Progress{0, static_cast<int>(candidates.size())});
    clean(std::move(candidates));  // runs on by itself
}

namespace {

// A removal's work on the pool: the cleaner, then the Trash as it left it.
struct CleanJob {
    struct Done {
        // Filled in by disk->clean, or built in run() when clean throws.
        corvale::CleanupReport report;
        // Read after the cleaner has finished, so it measures what the removal moved there.
        corvale::ScanResult trash;
    };
    // A shared_ptr taken from the services, so the job holds the service itself while it runs on
    // the pool.
    std::shared_ptr<DiskService> disk;
    std::vector<Candidate> candidates;
    corvale::ScanSettings settings;
    // Called by the cleaner before each candidate; see clean().
    DiskService::Progress progress;

    Done run() const {
        corvale::CleanupReport report;
        try {
            // Runs on the pool thread.
            report = disk->clean(candidates, settings, progress);
        } catch (...) {
            // The cleaner reports failures per item; should the run itself fail, nothing is gone.
            report = {};
            // Each candidate gets an outcome carrying the sentence below, so finish() reports
            // every item as kept and unticks it.
            for (const Candidate& candidate : candidates)
                report.outcomes.push_back(
                    {candidate, "The cleanup stopped before it got to this."});
        }
        // The Trash is read even when the cleaner threw.
        return {std::move(report), disk->trash()};
    }
};

}  // namespace

QCoro::Task<> AppModel::clean(std::vector<Candidate> candidates) {
    // The total shown in every progress update.
    const int count = static_cast<int>(candidates.size());
    // Called on the pool before each candidate: the model shows it before the cleaner touches it.
    DiskService::Progress progress = [this, count](std::size_t index, const Candidate& candidate) {
        // The pool thread blocks until the main thread has applied the update, so the title shown
        // is always the item the cleaner is about to touch.
        tasks_.postAndWait(
            [this, done = static_cast<int>(index), count, title = candidateTitle(candidate)] {
                // The index counts items already done; for example, the first of 3 shows
                // Progress{0, 3}.
                removing.set(Progress{done, count});
                hint.set(title);
            });
    };
    // The Trash is read there too: it measures what it lists.
    const CleanJob job{services_.disk, std::move(candidates), scanSettings(), std::move(progress)};
    // Captures the address only: job lives in this coroutine frame across the co_await.
    auto run = [work = &job] { return work->run(); };
    CleanJob::Done done = co_await tasks_.offMain(run);
    // Runs after the pool job returns; it clears removing and applies the results.
    finish(done.report, std::move(done.trash));
}

void AppModel::finish(const corvale::CleanupReport& report, corvale::ScanResult trash) {
    // Views into the report; only what stays is copied.
    std::unordered_set<std::string_view> cleaned, handled;
    std::int64_t moved = 0, deleted = 0;
    bool listed = false;  // something moved that the Trash row holds
    QStringList notes;
    // Those with a problem: partly deleted (some bytes left), or kept whole.
    std::vector<const corvale::CleanupOutcome*> partial, stayed;
    std::int64_t bytesLeft = 0;
    // Every outcome, good or not, is marked handled so that its tick is removed below.
    for (const auto& outcome : report.outcomes) {
        handled.insert(outcome.id());
        // An outcome with bytes left adds what did go; for example, a 5 GB candidate with 2 GB
        // left adds 3 GB. The clamp keeps a larger left figure from subtracting.
        if (outcome.left)
            deleted += std::max<std::int64_t>(0, outcome.candidate.bytes() - *outcome.left);
        if (outcome.problem) {
            (outcome.left ? partial : stayed).push_back(&outcome);
            bytesLeft += outcome.left.value_or(0);
            continue;
        }
        cleaned.insert(outcome.id());
        // What went at once counts what its tool or the disk says came free, where they say it.
        const bool toTrash = goesToTrash(outcome.candidate);
        if (toTrash) {
            // Bytes moved to the Trash are counted at the candidate's measured size, since they
            // are not freed yet.
            moved += outcome.candidate.bytes();
        } else {
            deleted += outcome.freed.value_or(outcome.candidate.bytes());
        }
        // A move that came with a note is not counted here; only a plain move lands in the Trash
        // row that the message points to.
        listed = listed || (toTrash && !outcome.note);
        if (outcome.note && !notes.contains(text(*outcome.note))) notes << text(*outcome.note);
    }
    // A scan still running measured the disk before this removal; recording its ids and Trash lets
    // keepRemovedOut keep removed items out of the results that scan still delivers.
    if (isScanning()) {
        for (const std::string_view id : cleaned) cleanedWhileScanning_.emplace(id);
        trashWhileScanning_ = trash;
    }

    animate({0.4, 1.0}, [&] {
        removing.set(std::nullopt);
        std::set<std::string> ticked;
        for (const std::string& id : selected())
            if (!handled.contains(id)) ticked.insert(ticked.end(), id);
        selected.set(std::move(ticked));
        std::map<Category, corvale::ScanResult> left;
        for (const auto& [category, result] : results()) {
            // The note and the incomplete reason carry over unchanged; only the cleaned candidates
            // go.
            corvale::ScanResult kept(category, {}, result.note);
            kept.incomplete = result.incomplete;
            for (const Candidate& candidate : result.candidates)
                if (!cleaned.contains(candidate.id())) kept.candidates.push_back(candidate);
            left.insert_or_assign(category, std::move(kept));
        }
        // The job's Trash replaces the old one whatever it held before.
        left.insert_or_assign(Category::trash, std::move(trash));
        results.set(std::move(left));
        // Free space is reread at the end of the animation, so the head's figure matches the rows.
        disk.set(services_.disk->space());
    });

    QStringList parts;
    if (deleted > 0) parts << Wording::gigabytes(deleted) + u" deleted."_s;
    if (moved > 0)
        parts << Wording::gigabytes(moved) + u" moved to the Trash."_s +
                     (listed ? u" Tick the Trash row to free it for good."_s : QString());
    // Order of the message: deleted, moved, the outcomes' notes, partial failures, items kept
    // whole, then the report's own notes.
    parts << notes;
    // "<title> was <what>: <problem>" for one, "<n> items were <what>. <problem>" (the first's) for
    // more. The core's sentences may quote a tool's error text or a name.
    const auto tell = [&](const std::vector<const corvale::CleanupOutcome*>& outcomes,
                          const QString& what) {
        // With no outcomes of this kind, nothing is added.
        if (outcomes.empty()) return;
        const corvale::CleanupOutcome& first = *outcomes.front();
        parts << (outcomes.size() == 1
                      ? candidateTitle(first.candidate) + u" was "_s + what + u": "_s
                      : QString::number(outcomes.size()) + u" items were "_s + what + u". "_s) +
                     Wording::isolated(*first.problem);
    };
    // bytesLeft adds up the left figure of every partly deleted outcome, so the sentence gives
    // their total.
    tell(partial, u"partly deleted; "_s + text(corvale::formatBytes(bytesLeft)) + u" is left"_s);
    tell(stayed, u"kept"_s);
    for (const auto& note : report.notes) parts << text(note);
    // The finished message replaces the progress title that the progress callback left in the
    // hint.
    hint.set(parts.join(u' '));
}

}  // namespace brindlecap
