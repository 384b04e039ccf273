#pragma once

// Where the heads and lines of a page's list go: one column, top to bottom, with a fixed spacing.
// Plain C++, so the frames serve the widgets and the sweep alike.

#include <string>
#include <vector>

#include "pages/sweep.h"

namespace brindlecap {

// One entry of the column: a section head or a line.
struct StackEntry {
    std::string id;
    double height = 0;
    double indent = 0;   // moved right by this much, and as much narrower
    double lift = 0;     // placed this much higher, taking as much less room
    bool isLine = true;  // lines take part in the sweep; heads do not
};

struct Stack {
    std::vector<ListRect> frames;  // one per entry, in order
    double height = 0;             // from the top of the first entry to the bottom of the last
};

// Stacks the entries from y = 0 in a column `width` wide starting at x = `left`.
Stack stack(const std::vector<StackEntry>& entries, double left, double width, double spacing);

// The frames of the lines among the entries, by id.
LineFrames lineFrames(const std::vector<StackEntry>& entries, const Stack& stacked);

}  // namespace brindlecap
