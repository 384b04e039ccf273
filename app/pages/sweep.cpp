/*
 * Hit-tests lines with a dead band of 4 at the top and bottom of each frame, and runs the press,
 * move, release and reset cycle that turns pointer moves into lines to tick or untick.
 */
#include "pages/sweep.h"

#include <cmath>

namespace brindlecap {

namespace {
constexpr double kBand = 4;  // at the top and the bottom of every line
}

bool ListRect::contains(ListPoint p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
}

bool hitsLine(const ListRect& frame, ListPoint p) {
    // A frame at y 0 and 30 high hits only for y from 4 up to, but not including, 26.
    return ListRect{frame.x, frame.y + kBand, frame.width, frame.height - 2 * kBand}.contains(p);
}

std::optional<std::string> hitLine(const LineFrames& frames, ListPoint p) {
    // Frames are checked in order; the first that hits wins.
    for (const auto& [id, frame] : frames)
        if (hitsLine(frame, p)) return id;
    return std::nullopt;
}

void Sweep::press(ListPoint p) {
    phase_ = Phase::pressed;
    start_ = p;
    on_.reset();
    seen_.clear();
}

Sweep::Step Sweep::move(ListPoint p, const LineHit& hit, const IsTicked& isTicked) {
    // Once dragging, the phase stays dragging until release, even if the pointer comes back near
    // the press.
    if (phase_ == Phase::pressed &&
        std::hypot(p.x - start_.x, p.y - start_.y) >= minimumDistance)
        phase_ = Phase::dragging;
    if (phase_ != Phase::dragging) return {};

    const std::optional<std::string> start = hit(start_);
    if (!on_) {
        // A drag that starts off every line does nothing, all the way.
        if (!start) return {};
        // Decided once per drag from the start line: an unticked start line makes every swept line
        // tick.
        on_ = !isTicked(*start);
    }
    Step step{{}, *on_};
    // Start line first, then the line under the pointer; seen_ drops lines already applied this
    // drag, so a move can return none.
    for (const auto& line : {start, hit(p)})
        if (line && seen_.insert(*line).second) step.lines.push_back(*line);
    return step;
}

void Sweep::release() {
    if (phase_ != Phase::idle) phase_ = Phase::released;
}

void Sweep::reset() {
    phase_ = Phase::idle;
    on_.reset();
    seen_.clear();
}

}  // namespace brindlecap
