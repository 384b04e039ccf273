#include "pages/disk_view.h"

#include <QMouseEvent>
#include <algorithm>

#include "model/wording.h"
#include "pages/page_words.h"
#include "shell/section_head.h"

namespace brindlecap {

using corvale::Candidate;
using corvale::Safety;

namespace {

std::string rowKey(const std::string& id) {
    return "row:" + id;
}
std::string itemKey(const std::string& id) {
    return "item:" + id;
}
std::string headKey(Safety safety) {
    return safety == Safety::safe ? "head:safe" : "head:review";
}

std::vector<std::string> idsOf(const std::vector<Candidate>& items) {
    std::vector<std::string> ids;
    for (const Candidate& item : items) ids.push_back(item.id());
    return ids;
}

std::optional<QString> words(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

}  // namespace

DiskView::DiskView(AppModel& model, QWidget* parent) : ListPage(parent), model_(model) {
    list()->installEventFilter(this);
    connect(footer(), &PageFooter::pressed, this, [this] { model_.remove(); });
    connect(footer(), &PageFooter::cancelled, this, [this] { model_.asks.set(false); });
    watch_ = std::make_unique<Watch>(
        model_.tasks(),
        [this] {
            (void)model_.expanded();
            (void)footerState();  // reads the rows and the selection too
        },
        [this](Animation) { apply(); });
}

DiskView::~DiskView() {
    watch_.reset();
    clearHint();  // the page is gone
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
    if (count == 0) return TickBox::Mark::off;
    return std::size_t(count) == ids.size() ? TickBox::Mark::on : TickBox::Mark::some;
}

void DiskView::apply() {
    const auto& rows = model_.rows();
    // Every share bar is on the scale of the largest row, whichever group it is in.
    double largest = 0;
    for (const auto& row : rows) largest = std::max(largest, double(total(row.items)));
    if (largest <= 0) largest = 1;
    std::vector<ListSlot> order;
    group(Safety::safe, QStringLiteral("Safe"), largest, order);
    group(Safety::review, QStringLiteral("Check these first"), largest, order);
    present(order, footerState());
}

void DiskView::group(Safety safety, const QString& title, double largest,
                     std::vector<ListSlot>& order) {
    const auto& rows = model_.rows();
    std::vector<const AppModel::DiskRow*> mine;
    for (const auto& row : rows)
        if (row.safety == safety) mine.push_back(&row);
    if (mine.empty()) return;

    const bool isFirst = rows.front().safety == safety;
    std::optional<QString> link;
    if (safety == Safety::safe)
        link = markOf(groupIds(safety)) == TickBox::Mark::on ? QStringLiteral("Select none")
                                                            : QStringLiteral("Select all");
    const QString tip = safety == Safety::safe
                            ? QStringLiteral("Comes back by itself: rebuilt or downloaded again.")
                            : QStringLiteral("May hold work that doesn't come back on its own.");
    head(headKey(safety), title, isFirst, tip, link, [this] { selectAll(); });
    order.push_back({headKey(safety), 0, isFirst ? 0.0 : 8.0, false});

    const auto& expanded = model_.expanded();
    for (const auto* row : mine) {
        const std::int64_t bytes = total(row->items);
        DiskLineState state;
        state.id = row->id;
        state.ids = idsOf(row->items);
        state.title = row->title;
        state.size = Wording::sizeText(bytes);
        state.mark = markOf(state.ids);
        state.share = double(bytes) / largest;
        state.detail = row->detail();
        state.afterwards = row->afterwards();
        const bool open = expanded.contains(row->id);
        if (row->items.size() >= 2) state.opens = open;
        line(rowKey(row->id), std::move(state), 0, order);
        if (row->items.size() < 2 || !open) continue;
        for (const Candidate& item : row->items) {
            DiskLineState itemState;
            itemState.id = item.id();
            itemState.ids = {item.id()};
            itemState.title = QString::fromStdString(item.title());
            itemState.size = Wording::sizeText(item.bytes());
            itemState.mark = markOf(itemState.ids);
            itemState.share = double(item.bytes()) / largest;
            itemState.detail = itemState.title + QStringLiteral(". ") +
                               QString::fromStdString(item.reason());
            if (item.action()) itemState.afterwards = words(item.action()->afterwards());
            line(itemKey(item.id()), std::move(itemState), 24, order);
        }
    }
}

void DiskView::line(const std::string& key, DiskLineState state, double indent,
                    std::vector<ListSlot>& order) {
    auto* shown = list()->findAs<DiskLine>(key);
    if (!shown) {
        shown = new DiskLine;
        shown->hide();
        list()->add(key, shown);
        connect(shown, &LineSurface::clicked, this, [this, shown] { click(*shown); });
        connect(shown, &LineSurface::entered, this, [this, shown] { enter(*shown); });
        connect(shown, &LineSurface::focused, this, [this, shown] { focus(*shown); });
        connect(shown, &DiskLine::toggled, this,
                [this, shown] { toggle(shown->state().id); });
        watchPointer(shown);
    }
    if (!(shown->state() == state)) shown->setState(state);
    order.push_back({key, indent, 0, true});
}

FooterState DiskView::footerState() const {
    FooterState footer;
    const bool hasRows = !model_.rows().empty();
    const auto removing = model_.removing();
    const bool asks = model_.asks();
    const auto warning = model_.warning();
    if (asks && warning) {
        footer.text = *warning;
        footer.isWarning = true;
    } else {
        footer.text = model_.hint().value_or(model_.defaultHint());
    }
    footer.keepsRoom = hasRows;
    footer.showsButtons = hasRows || removing;
    footer.showsCancel = asks;
    // Title, size and whether it can be pressed all come from what is ticked and still listed.
    const std::vector<Candidate> chosen = model_.selection();
    footer.title = removing ? PageWords::progress(QStringLiteral("Deleting"), removing->done,
                                                  removing->total)
                            : PageWords::remove(chosen.size(), total(chosen));
    footer.isEnabled = !chosen.empty() && !removing;
    footer.buttonHint = asks ? warning.value_or(QString()) : QString();
    return footer;
}

void DiskView::click(const DiskLine& line) {
    if (sweep_.isSweeping()) return;
    const DiskLineState& state = line.state();
    model_.choose(state.ids, markOf(state.ids) != TickBox::Mark::on);
    model_.hint.set(state.detail);
}

void DiskView::toggle(const std::string& rowId) {
    if (sweep_.isSweeping()) return;  // a sweep's release over the chevron
    model_.animate({0.25, 1.0}, [&] {
        model_.expanded.modify([&](std::set<std::string>& open) {
            if (!open.erase(rowId)) open.insert(rowId);
        });
    });
}

std::vector<std::string> DiskView::groupIds(Safety safety) const {
    std::vector<std::string> ids;
    for (const auto& row : model_.rows())
        if (row.safety == safety)
            for (const Candidate& item : row.items) ids.push_back(item.id());
    return ids;
}

void DiskView::selectAll() {
    const std::vector<std::string> ids = groupIds(Safety::safe);
    const bool allTicked = markOf(ids) == TickBox::Mark::on;
    model_.animate({0.2, 1.0}, [&] { model_.choose(ids, !allTicked); });
}

void DiskView::enter(const DiskLine& line) {
    if (model_.asks() || model_.removing()) return;
    model_.hint.set(line.state().detail);
}

void DiskView::focus(const DiskLine& line) {
    if (model_.asks()) return;
    model_.hint.set(line.state().detail);
}

void DiskView::clearHint() {
    model_.hint.set(std::nullopt);
}

// ---- The sweep

void DiskView::watchPointer(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool DiskView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return ListPage::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = list()->mapFromGlobal(mouse->globalPosition());
    const ListPoint point{at.x(), at.y()};
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        sweep_.press(point);
    } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        const auto isTicked = [this](const std::string& key) {
            const DiskLine* line = list()->findAs<DiskLine>(key);
            return line && markOf(line->state().ids) == TickBox::Mark::on;
        };
        const Sweep::Step step = sweep_.move(point, list()->frames(), isTicked);
        for (const std::string& key : step.lines)
            if (const DiskLine* line = list()->findAs<DiskLine>(key))
                model_.choose(line->state().ids, step.on);
    } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // The click this release delivers still finds the sweep; the next turn forgets it.
        sweep_.release();
        QMetaObject::invokeMethod(this, [this] { sweep_.reset(); }, Qt::QueuedConnection);
    }
    return ListPage::eventFilter(watched, event);
}

}  // namespace brindlecap
