#pragma once

// What the Disk list shows, worked out from the model's rows: its entries in order (the heads, the
// rows and the items of opened rows), what each line shows, and the ticks counted per row. Built
// once per change of the rows or of the opened rows, counted once per change of the ticks over the
// ticked ids alone, and asked for the lines actually shown: no change costs anything per line of a
// long row. It points into the rows it was built from: build it again once they change.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/app_model.h"
#include "pages/disk_line.h"
#include "pages/line_list.h"

namespace brindlecap {

// The ids of the list's entries.
std::string rowKey(const std::string& rowId);
std::string itemKey(const std::string& candidateId);
std::string headKey(corvale::Safety safety);
// The candidate ids the line of `key` stands for: a row's items, or the item itself.
std::vector<std::string> candidatesOf(const std::string& key,
                                      const std::vector<AppModel::DiskRow>& rows);

class DiskPlan {
public:
    struct Entry {
        enum class Kind { head, row, item };
        Kind kind = Kind::row;
        corvale::Safety safety = corvale::Safety::safe;
        std::size_t row = 0;   // rows and items: the row's index
        std::size_t item = 0;  // items: the index in the row's items
    };
    // What is ticked of what the rows list.
    struct Ticked {
        std::size_t count = 0;
        std::int64_t bytes = 0;
        std::int64_t toTrash = 0;  // of those bytes, what goes to the Trash
    };

    void build(const std::vector<AppModel::DiskRow>& rows, const std::set<std::string>& expanded);
    void count(const std::set<std::string>& selected);

    const std::vector<Entry>& entries() const { return entries_; }
    // The list's slots, one per entry, in order.
    std::vector<ListSlot> order() const;
    std::string key(const Entry& entry) const;
    // What the line of a row or item entry shows.
    DiskLineState line(const Entry& entry, const std::set<std::string>& selected) const;
    // Whether the group's first row comes first in the list.
    bool isFirst(corvale::Safety safety) const;
    // Every item of the safe rows is ticked (false when nothing is).
    bool allSafeTicked() const;
    const Ticked& ticked() const { return ticked_; }

private:
    struct RowFacts {
        std::int64_t bytes = 0;
        std::optional<QString> afterwards;
        bool isOpen = false;
        std::size_t ticked = 0;
    };
    TickBox::Mark mark(std::size_t row) const;

    const std::vector<AppModel::DiskRow>* rows_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<RowFacts> facts_;
    // Where each candidate is: its row and its index there. Views into the rows.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> where_;
    double largest_ = 1;  // the largest row total: every share bar's scale
    Ticked ticked_;
};

}  // namespace brindlecap
