#pragma once

// The drag that ticks or unticks several lines of a list at once: press on a line, drag over
// others. Plain C++: the list feeds it pointer positions and acts on what it returns.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brindlecap {

// A point and a rectangle in the list's own coordinates (its content, whatever the scroll).
struct ListPoint {
    double x = 0;
    double y = 0;
};
struct ListRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(ListPoint p) const;
};

// The frames of the lines shown, by line id. Lines never overlap.
using LineFrames = std::vector<std::pair<std::string, ListRect>>;

// Whether `p` lies on the line of `frame`: the 4 at its top and bottom belong to no line.
bool hitsLine(const ListRect& frame, ListPoint p);
// The line under `p`. The 4 at the top and bottom of each frame belong to no line, nor do the
// gaps between lines.
std::optional<std::string> hitLine(const LineFrames& frames, ListPoint p);

// One press of the pointer, from the press to a turn after the release:
//   idle -press-> pressed -moved 12 or more-> dragging -release-> released -reset-> idle
// The drag sweeps when it starts on a line: at every move it applies the line under the start
// and the line under the pointer, each once per drag, all ticking or all unticking as the start
// line's state decides. Moving less than 12 is a click, which the lines handle themselves.
class Sweep {
public:
    static constexpr double minimumDistance = 12;

    // The line under a point, if any (hitLine, or any faster look-up with the same answer).
    using LineHit = std::function<std::optional<std::string>(ListPoint p)>;
    // Whether every candidate a line stands for is ticked.
    using IsTicked = std::function<bool(const std::string& line)>;

    // What a move does: the lines newly swept, in order, to be ticked (`on`) or unticked.
    struct Step {
        std::vector<std::string> lines;
        bool on = false;
        bool operator==(const Step&) const = default;
    };

    void press(ListPoint p);
    Step move(ListPoint p, const LineHit& hit, const IsTicked& isTicked);
    // The pointer is released. A sweep stays set until `reset`, so that a click delivered with
    // the release still finds it and does nothing.
    void release();
    // A turn after the release: ready for the next press.
    void reset();

    // A sweep is under way or has just ended: a line's click does nothing.
    bool isSweeping() const { return on_.has_value(); }
    // The pointer has moved far enough from the press to be a drag.
    bool isDragging() const { return phase_ == Phase::dragging; }

private:
    enum class Phase { idle, pressed, dragging, released };

    Phase phase_ = Phase::idle;
    ListPoint start_;
    std::optional<bool> on_;  // set once a drag starts on a line
    std::set<std::string> seen_;
};

}  // namespace brindlecap
