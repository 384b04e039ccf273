/*
 * Turns the model's Disk rows into the ordered entries the list shows and counts the ticks per
 * row. build records each row's total, afterwards text and open state, indexes every candidate by
 * id and lays out the entries group by group; count then tallies the selection against that index.
 * order, key and line read these results, so build must run before them and again once the rows
 * change, since rows_ and the index keys point into the rows.
 */
#include "pages/disk_plan.h"

#include <algorithm>

#include "model/wording.h"
#include "pages/page_words.h"

namespace brindlecap {

using corvale::Candidate;
using corvale::Safety;

namespace {
// Item lines sit this far to the right of their row.
constexpr double kItemIndent = 24;
constexpr double kHeadLift = 8;  // a head that is not first, into its own space above
}  // namespace

std::string rowKey(const std::string& rowId) {
    return "row:" + rowId;
}
std::string itemKey(const std::string& candidateId) {
    return "item:" + candidateId;
}
std::string headKey(Safety safety) {
    return safety == Safety::safe ? "head:safe" : "head:review";
}

std::vector<std::string> candidatesOf(const std::string& key,
                                      const std::vector<AppModel::DiskRow>& rows) {
    // itemKey of an empty id is the bare prefix, used to recognise item keys.
    const std::string item = itemKey({});
    // An item key stands for its own candidate; any other key is matched against the row keys, and
    // an unknown key gives no ids.
    if (key.starts_with(item)) return {key.substr(item.size())};
    for (const AppModel::DiskRow& row : rows) {
        if (rowKey(row.id) != key) continue;
        std::vector<std::string> ids;
        ids.reserve(row.items.size());
        for (const Candidate& candidate : row.items) ids.push_back(candidate.id());
        return ids;
    }
    return {};
}

void DiskPlan::build(const std::vector<AppModel::DiskRow>& rows,
                     const std::set<std::string>& expanded) {
    rows_ = &rows;
    entries_.clear();
    facts_.assign(rows.size(), {});
    where_.clear();
    largest_ = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const AppModel::DiskRow& row = rows[r];
        RowFacts& facts = facts_[r];
        facts.bytes = total(row.items);
        facts.afterwards = row.afterwards();
        // A row with fewer than two items never opens, even when its id is in expanded.
        facts.isOpen = row.items.size() >= 2 && expanded.contains(row.id);
        largest_ = std::max(largest_, double(facts.bytes));
        for (std::size_t i = 0; i < row.items.size(); ++i)
            where_.try_emplace(row.items[i].id(), r, i);
    }
    // When every row totals zero, a scale of 1 keeps the share division finite and every share
    // zero.
    if (largest_ <= 0) largest_ = 1;
    // Safe rows come first, then review rows; each group gets one head only when it has a row, and
    // items follow their row only while it is open.
    for (const Safety safety : {Safety::safe, Safety::review}) {
        bool hasHead = false;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].safety != safety) continue;
            // std::exchange returns false only the first time, so each group pushes its head once.
            if (!std::exchange(hasHead, true)) entries_.push_back({Entry::Kind::head, safety});
            entries_.push_back({Entry::Kind::row, safety, r});
            if (!facts_[r].isOpen) continue;
            for (std::size_t i = 0; i < rows[r].items.size(); ++i)
                entries_.push_back({Entry::Kind::item, safety, r, i});
        }
    }
}

void DiskPlan::count(const std::set<std::string>& selected) {
    // Counts restart from zero, so count can run again on each change of the selection without a
    // rebuild.
    for (RowFacts& facts : facts_) facts.ticked = 0;
    ticked_ = {};
    for (const std::string& id : selected) {
        const auto found = where_.find(id);
        if (found == where_.end()) continue;  // listed by no row
        const auto [row, item] = found->second;
        ++facts_[row].ticked;
        const Candidate& candidate = (*rows_)[row].items[item];
        ++ticked_.count;
        ticked_.bytes += candidate.bytes();
        // Trashed bytes are also counted in bytes; the footer subtracts them to get what is
        // deleted outright.
        if (candidate.action() && candidate.action()->goesToTrash())
            ticked_.toTrash += candidate.bytes();
    }
}

std::vector<ListSlot> DiskPlan::order() const {
    std::vector<ListSlot> order;
    order.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        switch (entry.kind) {
            case Entry::Kind::head:
                // A head gets kHeadLift of space above it unless its group is the first in the
                // list.
                order.push_back({key(entry), 0, isFirst(entry.safety) ? 0.0 : kHeadLift, false});
                break;
            case Entry::Kind::row:
                order.push_back({key(entry), 0, 0, true, DiskLineLayout::height});
                break;
            case Entry::Kind::item:
                order.push_back({key(entry), kItemIndent, 0, true, DiskLineLayout::height});
                break;
        }
    }
    return order;
}

std::string DiskPlan::key(const Entry& entry) const {
    switch (entry.kind) {
        case Entry::Kind::head:
            return headKey(entry.safety);
        case Entry::Kind::row:
            return rowKey((*rows_)[entry.row].id);
        case Entry::Kind::item:
            return itemKey((*rows_)[entry.row].items[entry.item].id());
    }
    return {};
}

DiskLineState DiskPlan::line(const Entry& entry, const std::set<std::string>& selected) const {
    const AppModel::DiskRow& row = (*rows_)[entry.row];
    DiskLineState state;
    // Rows and items alike carry their group's title.
    state.group = PageWords::groupTitle(row.safety);
    if (entry.kind == Entry::Kind::row) {
        const RowFacts& facts = facts_[entry.row];
        state.id = row.id;
        state.title = row.title;
        state.size = Wording::sizeText(facts.bytes);
        state.mark = mark(entry.row);
        // Example: a row of 2 GB when the largest row totals 4 GB gets a share of 0.5.
        state.share = double(facts.bytes) / largest_;
        state.detail = row.detail();
        state.afterwards = facts.afterwards;
        // opens stays empty for rows of fewer than two items, which keeps their chevron hidden.
        if (row.items.size() >= 2) state.opens = facts.isOpen;
        return state;
    }
    const Candidate& item = row.items[entry.item];
    state.id = item.id();
    state.title = candidateTitle(item);
    state.size = Wording::sizeText(item.bytes());
    // An item's mark comes straight from the selection; only rows use the counted ticks.
    state.mark = selected.contains(item.id()) ? TickBox::Mark::on : TickBox::Mark::off;
    state.share = double(item.bytes()) / largest_;
    state.detail = candidateDetail(item);
    if (item.action())
        if (const auto words = item.action()->afterwards())
            state.afterwards = QString::fromStdString(*words);
    return state;
}

TickBox::Mark DiskPlan::mark(std::size_t row) const {
    const std::size_t ticked = facts_[row].ticked;
    if (ticked == 0) return TickBox::Mark::off;
    // Example: 3 of 5 items ticked gives some; 5 of 5 gives on.
    return ticked == (*rows_)[row].items.size() ? TickBox::Mark::on : TickBox::Mark::some;
}

bool DiskPlan::isFirst(Safety safety) const {
    // False before build or when there are no rows.
    return rows_ && !rows_->empty() && rows_->front().safety == safety;
}

bool DiskPlan::allSafeTicked() const {
    std::size_t items = 0, ticked = 0;
    for (std::size_t r = 0; r < facts_.size(); ++r) {
        if ((*rows_)[r].safety != Safety::safe) continue;
        items += (*rows_)[r].items.size();
        ticked += facts_[r].ticked;
    }
    // items > 0 makes the answer false when there are no safe items at all.
    return items > 0 && ticked == items;
}

}  // namespace brindlecap
