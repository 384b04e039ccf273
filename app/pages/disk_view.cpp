/*
 * Shows the Disk page: a list of rows and items worked out from the model through DiskPlan, with
 * group heads, a footer and a drag-to-tick sweep. One watch rebuilds the plan when structure_ has
 * marked the rows or opened rows as changed, and otherwise only recounts the ticks and restates
 * the lines; a second refreshes the footer and announces a finished scan. Lines are made on demand
 * through the list's maker and updated by comparing their states. Clicks, chevrons and sweeps
 * write the selection and the opened rows back to the model, and the watches carry that back to
 * the lines.
 */
#include "pages/disk_view.h"

#include <QMouseEvent>
#include <algorithm>

#include "look/desktop_services.h"
#include "look/section_head.h"
#include "pages/page_words.h"

namespace brindlecap {

using corvale::Candidate;
using corvale::Safety;

DiskView::DiskView(AppModel& model, QWidget* parent)
    : ListPage(parent), model_(model), structure_([this](Animation) { isStale_ = true; }) {
    list()->installEventFilter(this);
    list()->setMaker([this](std::size_t index) { return make(index); });
    setAnnouncer(announcerOf(model_));
    connect(footer(), &PageFooter::pressed, this, [this] { model_.remove(); });
    connect(footer(), &PageFooter::cancelled, this, [this] { model_.asks.set(false); });
    lines_ = std::make_unique<Watch>(
        model_.tasks(),
        [this] {
            (void)model_.rows();
            (void)model_.expanded();
            (void)model_.selected();
        },
        [this](Animation) {
            if (isStale_)
                rebuild();
            else
                restate();
        });
    footerWatch_ = std::make_unique<Watch>(
        model_.tasks(),
        [this] {
            (void)footerState();
            (void)model_.isScanning();
        },
        [this](Animation) {
            showFooter(footerState());
            // A scan ending while the page shows: what it found, as the header says it.
            const bool scanning = model_.isScanning();
            if (wasScanning_ && !scanning && isVisible()) announce(model_.head().sentence());
            wasScanning_ = scanning;
        });
}

DiskView::~DiskView() {
    // The watches and the maker are cleared first so that no callback reaches the page while it is
    // being destroyed.
    lines_.reset();
    footerWatch_.reset();
    list()->setMaker({});
    setHint(std::nullopt);  // the page is gone
}

DiskLine* DiskView::rowLine(const std::string& rowId) const {
    return list()->findAs<DiskLine>(rowKey(rowId));
}

DiskLine* DiskView::itemLine(const std::string& candidateId) const {
    return list()->findAs<DiskLine>(itemKey(candidateId));
}

SectionHead* DiskView::groupHead(Safety safety) const {
    return list()->findAs<SectionHead>(headKey(safety));
}

TickBox::Mark DiskView::markOf(const std::vector<std::string>& ids) const {
    const auto& ticked = model_.selected();
    const auto count = std::count_if(ids.begin(), ids.end(),
                                     [&](const std::string& id) { return ticked.contains(id); });
    // Example: ids a, b and c with only b ticked give some; none ticked gives off, all three on.
    if (count == 0) return TickBox::Mark::off;
    return std::size_t(count) == ids.size() ? TickBox::Mark::on : TickBox::Mark::some;
}

void DiskView::rebuild() {
    // build comes before count, since count looks ids up in the index build makes.
    plan_.build(model_.rows(), model_.expanded());
    plan_.count(model_.selected());
    isStale_ = false;
    // Tracking again after each rebuild makes the next change of the rows or opened rows mark the
    // plan stale.
    structure_.track([this] {
        (void)model_.rows();
        (void)model_.expanded();
    });
    showHeads();
    present(plan_.order());  // makes the lines that are shown
    showLines();             // and brings those made before up to date
    showFooter(footerState());
}

void DiskView::restate() {
    // A change of ticks alone needs no new entries: only the counts, heads, made lines and footer
    // are refreshed.
    plan_.count(model_.selected());
    showHeads();
    showLines();
    showFooter(footerState());
}

void DiskView::showHeads() {
    for (const Safety safety : {Safety::safe, Safety::review}) {
        const auto& rows = model_.rows();
        if (std::none_of(rows.begin(), rows.end(),
                         [safety](const AppModel::DiskRow& row) { return row.safety == safety; }))
            continue;
        std::optional<QString> link;
        // Only the safe group has the link; its words switch once every safe item is ticked.
        if (safety == Safety::safe)
            link = plan_.allSafeTicked() ? QStringLiteral("Select none")
                                         : QStringLiteral("Select all");
        const QString title = PageWords::groupTitle(safety);
        const QString tip =
            safety == Safety::safe
                ? QStringLiteral("Comes back by itself, or its work is already in git.")
                : QStringLiteral("May hold work that doesn't come back on its own.");
        head(headKey(safety), title, plan_.isFirst(safety), tip, link, [this] { selectAll(); });
    }
}

void DiskView::showLines() {
    const auto& ticked = model_.selected();
    for (const auto& [index, widget] : list()->made()) {
        auto* line = qobject_cast<DiskLine*>(widget);
        if (!line) continue;
        const DiskLineState state = plan_.line(plan_.entries()[index], ticked);
        // Lines with an equal state are left alone, so they start no animation and send no
        // accessibility events.
        if (!(line->state() == state)) line->setState(state);
    }
}

QWidget* DiskView::make(std::size_t index) {
    if (isStale_) return nullptr;  // the next rebuild makes it
    const DiskPlan::Entry& entry = plan_.entries()[index];
    if (entry.kind == DiskPlan::Entry::Kind::head) return nullptr;  // heads are kept
    auto* line = new DiskLine;
    line->setState(plan_.line(entry, model_.selected()));
    const std::string key = plan_.key(entry);
    // The key is copied into the lambda, so a click looks up the candidates as they are at click
    // time.
    connect(line, &LineSurface::clicked, this, [this, key, line] { click(key, *line); });
    connect(line, &LineSurface::entered, this, [this, line] { enter(*line); });
    connect(line, &LineSurface::focused, this, [this, line] { focus(*line); });
    connect(line, &DiskLine::toggled, this, [this, line] { toggle(*line); });
    watchPointer(line);
    return line;
}

FooterState DiskView::footerState() const {
    FooterState footer;
    const bool hasRows = !model_.rows().empty();
    const auto removing = model_.removing();
    const bool asks = model_.asks();
    // A warning is shown only while the model asks for confirmation.
    const auto warning = asks ? model_.warning() : std::nullopt;
    if (warning) {
        footer.text = *warning;
        footer.isWarning = true;
    } else {
        footer.text = model_.hint().value_or(model_.defaultHint());
    }
    footer.keepsRoom = hasRows;
    footer.showsButtons = hasRows || removing;
    footer.showsCancel = asks;
    // Title, size and whether it can be pressed all come from what is ticked and still listed.
    const DiskPlan::Ticked& ticked = plan_.ticked();
    // Example: 3 items of 500 MB ticked, 200 MB of them to the Trash, gives a title from count 3
    // and parts of 300 MB and 200 MB.
    footer.title =
        removing ? PageWords::progress(QStringLiteral("Deleting"), removing->done, removing->total)
                 : PageWords::remove(ticked.count,
                                     Wording::shownParts(ticked.bytes - ticked.toTrash,
                                                         ticked.toTrash));
    // The button stays disabled with nothing ticked or while a removal runs.
    footer.isEnabled = ticked.count > 0 && !removing;
    footer.buttonHint = warning.value_or(QString());
    return footer;
}

void DiskView::click(const std::string& key, const DiskLine& line) {
    // A click that ends a sweep is ignored, so it does not flip back what the sweep ticked.
    if (sweep_.isSweeping()) return;
    const std::vector<std::string> ids = candidatesOf(key, model_.rows());
    // A click ticks all the line stands for unless all of it is ticked already, in which case it
    // unticks all.
    model_.choose(ids, markOf(ids) != TickBox::Mark::on);
    explain(line.state().detail);
}

void DiskView::toggle(const DiskLine& line) {
    if (sweep_.isSweeping()) return;  // a sweep's release over the chevron
    const std::string& rowId = line.state().id;
    bool opens = false;
    model_.animate({0.25, 1.0}, [&] {
        model_.expanded.modify([&](std::set<std::string>& open) {
            // erase returns 1 when the row was open, so opens is true only for a row that was
            // closed and is now inserted.
            opens = !open.erase(rowId);
            if (opens) open.insert(rowId);
        });
    });
    // The toolkit tells no reader of the change of its state: said in the reader's own words.
    if (line.chevron()->hasFocus())
        announce(opens ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

void DiskView::selectAll() {
    std::vector<std::string> ids;
    for (const auto& row : model_.rows())
        if (row.safety == Safety::safe)
            for (const Candidate& item : row.items) ids.push_back(item.id());
    // The choice is taken before moveOn: tick every safe item unless every one already is.
    const bool allTicked = markOf(ids) == TickBox::Mark::on;
    moveOn();
    model_.animate({0.2, 1.0}, [&] { model_.choose(ids, !allTicked); });
}

void DiskView::enter(const DiskLine& line) {
    // Hovering explains a line only while the page is the user's and no confirmation or removal is
    // showing.
    if (!isUsers() || model_.asks() || model_.removing()) return;
    explain(line.state().detail);
}

void DiskView::focus(const DiskLine& line) {
    // Unlike hovering, focus still explains a line during a removal.
    if (!isUsers() || model_.asks()) return;
    explain(line.state().detail);
}

std::optional<QString> DiskView::hint() const {
    return model_.hint();
}

void DiskView::setHint(std::optional<QString> text) {
    model_.hint.set(std::move(text));
}

bool DiskView::isWorking() const {
    return model_.removing().has_value();
}

// ---- The sweep

void DiskView::watchPointer(QWidget* widget) {
    widget->installEventFilter(this);
    // The line's child widgets, such as its chevron and button, get the filter too, since a press
    // can land on them.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool DiskView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return ListPage::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Events arrive from different child widgets, so positions are mapped into the list from
    // global coordinates.
    const QPointF at = list()->mapFromGlobal(mouse->globalPosition());
    const ListPoint point{at.x(), at.y()};
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        sweep_.press(point);
    } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        const auto hit = [this](ListPoint p) { return list()->lineAt(p); };
        const auto isTicked = [this](const std::string& key) {
            return markOf(candidatesOf(key, model_.rows())) == TickBox::Mark::on;
        };
        // The sweep returns the keys it newly crossed and whether to tick them; hit finds the line
        // under a point and isTicked tells its current state.
        const Sweep::Step step = sweep_.move(point, hit, isTicked);
        for (const std::string& key : step.lines)
            model_.choose(candidatesOf(key, model_.rows()), step.on);
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // The click this release delivers still finds the sweep; the next turn forgets it.
        sweep_.release();
        QMetaObject::invokeMethod(
            this, [this] { sweep_.reset(); }, Qt::QueuedConnection);
    }
    // Every mouse event still reaches the base filter, so the sweep consumes none of them.
    return ListPage::eventFilter(watched, event);
}

}  // namespace brindlecap
