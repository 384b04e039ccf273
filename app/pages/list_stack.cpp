/*
 * Lays out a list's heads and lines in one column, then picks out the lines' frames by id for the
 * sweep.
 */
#include "pages/list_stack.h"

#include <algorithm>

namespace brindlecap {

// For example, with heights 30 and 40, spacing 4, and a lift of 2 on the second entry: the first
// entry spans 0–30, the second has top 34 − 2 = 32 and bottom 72, and the height is 72.
Stack stack(const std::vector<StackEntry>& entries, double left, double width, double spacing) {
    Stack stacked;
    double y = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StackEntry& entry = entries[i];
        if (i > 0) y += spacing;
        const double top = y - entry.lift;
        stacked.frames.push_back({left + entry.indent, top, std::max(0.0, width - entry.indent),
                                  entry.height});
        y = top + entry.height;
    }
    stacked.height = std::max(0.0, y);
    return stacked;
}

// Walks only as far as the shorter of the entries and the frames.
LineFrames lineFrames(const std::vector<StackEntry>& entries, const Stack& stacked) {
    LineFrames frames;
    for (std::size_t i = 0; i < entries.size() && i < stacked.frames.size(); ++i)
        if (entries[i].isLine) frames.emplace_back(entries[i].id, stacked.frames[i]);
    return frames;
}

}  // namespace brindlecap
