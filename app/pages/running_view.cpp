/*
 * Shows the Running page from the model. On each change it rebuilds the ordered list of slots (a
 * head, then one line per item, for each group) and the footer. A Watch runs a function that reads
 * footerState and the clock, and calls apply when what was read changes. Lines are created once
 * per item key and reused across passes. Their clicks and hovers go either to the model or to
 * explain. Ticks live in the model and change only through chooseRunning.
 */
#include "pages/running_view.h"

#include <algorithm>
#include <utility>

#include "look/desktop_services.h"
#include "look/section_head.h"
#include "model/wording.h"
#include "pages/page_words.h"

namespace brindlecap {

using corvale::RunningItem;

namespace {

// Items and heads share one keyed list, so the prefixes keep an item id from matching a head key.
std::string itemKey(const std::string& id) {
    return "item:" + id;
}
std::string headKey(RunningItem::Group group) {
    return group == RunningItem::Group::leftRunning ? "head:left" : "head:check";
}

}  // namespace

RunningView::RunningView(AppModel& model, QWidget* parent) : ListPage(parent), model_(model) {
    setAnnouncer(announcerOf(model_));
    // The footer button stops whatever the model has ticked.
    connect(footer(), &PageFooter::pressed, this, [this] { model_.stopRunning(); });
    // The first function reads what the page shows, per its comments, and the second rebuilds the
    // page with apply.
    watch_ = std::make_unique<Watch>(
        model_.tasks(),
        [this] {
            (void)footerState();  // reads the items and the ticks too
            (void)model_.now();   // the lines' ages
        },
        [this](Animation) { apply(); });
}

// The watch goes first, so its callback cannot run apply on a page that is being torn down. The
// model's hint is then cleared.
RunningView::~RunningView() {
    watch_.reset();
    setHint(std::nullopt);  // the page is gone
}

RunningLine* RunningView::itemLine(const std::string& id) const {
    return list()->findAs<RunningLine>(itemKey(id));
}

SectionHead* RunningView::groupHead(RunningItem::Group group) const {
    return list()->findAs<SectionHead>(headKey(group));
}

// Groups are always added "left running" first, then "check", and a group with no items adds
// nothing.
void RunningView::apply() {
    std::vector<ListSlot> order;
    group(RunningItem::Group::leftRunning, order);
    group(RunningItem::Group::check, order);
    present(std::move(order));
    showFooter(footerState());
}

void RunningView::group(RunningItem::Group group, std::vector<ListSlot>& order) {
    const QString title = PageWords::groupTitle(group);
    const auto& running = model_.running();
    const auto& ticked = model_.runningSelected();
    std::vector<const RunningItem*> mine;
    for (const RunningItem& item : running)
        if (item.group == group) mine.push_back(&item);
    if (mine.empty()) return;

    // True when this group's items lead the model's list, which decides whether its head counts as
    // the first one. front() is only reached when the list is not empty.
    const bool isFirst = running.front().group == group;
    std::optional<QString> link;
    const auto tickable = [](const RunningItem* item) { return !item->stopElsewhere; };
    // Only the "left running" head gets a link, and only when at least one item can be ticked. It
    // reads "Select none" once every tickable item is ticked. For example, with three items, one
    // stopped elsewhere and the other two ticked, it reads "Select none".
    if (group == RunningItem::Group::leftRunning &&
        std::any_of(mine.begin(), mine.end(), tickable)) {
        const bool allTicked = std::all_of(mine.begin(), mine.end(), [&](const RunningItem* item) {
            return !tickable(item) || ticked.contains(item->id);
        });
        link = allTicked ? QStringLiteral("Select none") : QStringLiteral("Select all");
    }
    const QString tip =
        group == RunningItem::Group::leftRunning
            ? QStringLiteral("Whoever started it is gone: the agent stopped, or the terminal closed.")
            : QStringLiteral("Still owned by something that is open. Stop only what you know.");
    head(headKey(group), title, isFirst, tip, link, [this] { selectAll(); });
    order.push_back({headKey(group), 0, isFirst ? 0.0 : 8.0, false});

    for (const RunningItem* item : mine) {
        // isOn comes from the model's ticked set, and canTick is false for items that must be
        // stopped elsewhere. The group title is passed on as the line's group.
        const RunningLineState state{item->id,
                                     QString::fromStdString(item->title),
                                     model_.meta(*item),
                                     Wording::sizeText(item->memory),
                                     PageWords::stopDetail(*item, model_.home()),
                                     ticked.contains(item->id),
                                     !item->stopElsewhere,
                                     title};
        const std::string key = itemKey(item->id);
        auto* line = list()->findAs<RunningLine>(key);
        // A new line is hidden and added under its key. Later passes find and reuse it.
        if (!line) {
            line = new RunningLine;
            line->hide();
            list()->add(key, line);
            // The handlers read line->state() when they fire, so they see the latest state, not
            // the one at creation.
            connect(line, &LineSurface::clicked, this, [this, line] {
                const RunningLineState& now = line->state();
                // A click toggles only a tickable item, but it always explains what stopping it
                // does.
                if (now.canTick) model_.chooseRunning({now.id}, !now.isOn);
                explain(now.detail);
            });
            connect(line, &LineSurface::entered, this, [this, line] {
                // Hovering explains only for the user's own input, and not while a stop is
                // running.
                if (isUsers() && !model_.stopping()) explain(line->state().detail);
            });
            connect(line, &LineSurface::focused, this, [this, line] {
                if (isUsers()) explain(line->state().detail);
            });
        }
        // The line is updated only when its state differs, which avoids needless repaints and
        // height checks.
        if (!(line->state() == state)) line->setState(state);
        order.push_back({key, 0, 0, true});
    }
}

FooterState RunningView::footerState() const {
    FooterState footer;
    const bool hasItems = !model_.running().empty();
    const auto stopping = model_.stopping();
    // The model's hint if it has one, else its default wording.
    footer.text = model_.runningHint().value_or(model_.defaultRunningHint());
    footer.keepsRoom = hasItems;
    // The buttons stay while stopping, even once the list has emptied.
    footer.showsButtons = hasItems || stopping;
    // Title and whether it can be pressed come from what is ticked and still listed.
    const std::size_t chosen = model_.runningSelection().size();
    footer.title = stopping ? PageWords::progress(QStringLiteral("Stopping"), stopping->done,
                                                  stopping->total)
                            : PageWords::stop(chosen);
    // Pressable only with something ticked and no stop already running.
    footer.isEnabled = chosen > 0 && !stopping;
    return footer;
}

// Toggles every tickable item in the "left running" group as one. If all are ticked it unticks
// them all, otherwise it ticks them all. For example, with two tickable items and one ticked, both
// end up ticked. Items stopped elsewhere are skipped, and nothing happens when none remain.
void RunningView::selectAll() {
    std::vector<std::string> ids;
    bool allTicked = true;
    for (const RunningItem& item : model_.leftRunning()) {
        if (item.stopElsewhere) continue;
        ids.push_back(item.id);
        allTicked = allTicked && model_.runningSelected().contains(item.id);
    }
    if (ids.empty()) return;
    moveOn();
    model_.animate({0.2, 1.0}, [&] { model_.chooseRunning(ids, !allTicked); });
}

std::optional<QString> RunningView::hint() const {
    return model_.runningHint();
}

void RunningView::setHint(std::optional<QString> text) {
    model_.runningHint.set(std::move(text));
}

// The page counts as working for the whole of a stop.
bool RunningView::isWorking() const {
    return model_.stopping().has_value();
}

}  // namespace brindlecap
