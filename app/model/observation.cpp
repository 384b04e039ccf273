/*
 * Implements read tracking and change notification. While Tracker::track runs its closure, a
 * thread-local Recording points at that tracker's shared state, and each observed value read then
 * stores a weak reference stamped with the tracker's current round. A change takes the value's
 * whole reader list and fires each tracker that is still alive, armed and in the stamped round.
 * Firing disarms the tracker and advances its round, so its reads of other values go stale.
 * AnimationScope swaps a thread-local ambient animation that changes pass to the callbacks.
 */
#include "model/observation.h"

#include <algorithm>
#include <unordered_set>

namespace brindlecap {

namespace detail {

struct TrackerState {
    std::function<void(Animation)> changed;
    std::uint64_t round = 0;
    bool armed = false;

    void fire(Animation animation) {
        armed = false;
        ++round;                  // every read registered so far is stale now
        auto callback = changed;  // the callback may replace or end this tracker
        if (callback) callback(animation);
    }
};

}  // namespace detail

namespace {

// The tracker recording right now on this thread, and what it has read in this round.
struct Recording {
    std::shared_ptr<detail::TrackerState> state;
    std::unordered_set<const ObservedBase*> seen;
};

thread_local Recording* recording = nullptr;
thread_local Animation ambient;

}  // namespace

AnimationScope::AnimationScope(Animation animation)
    : previous_(std::exchange(ambient, animation)) {}

AnimationScope::~AnimationScope() {
    ambient = previous_;
}

Animation AnimationScope::current() {
    return ambient;
}

void ObservedBase::reportRead() const {
    // Outside a recording nothing is kept, and a value read twice in one track call registers
    // once.
    if (!recording || !recording->seen.insert(this).second) return;
    // Stale readers pile up until the list reaches the threshold. Pruning then keeps only live
    // ones and doubles the survivors, with a floor of 16: 40 entries with 12 live become 12, and
    // the next prune comes at 24.
    if (readers_.size() >= pruneAt_) {
        std::erase_if(readers_, [](const Reader& reader) {
            const auto tracker = reader.tracker.lock();
            return !tracker || !tracker->armed || tracker->round != reader.round;
        });
        pruneAt_ = std::max<std::size_t>(16, readers_.size() * 2);
    }
    readers_.push_back({recording->state, recording->state->round});
}

void ObservedBase::reportChange() {
    // The list is emptied before firing, so callbacks that track again register on a fresh list
    // and not on the one being walked.
    auto readers = std::exchange(readers_, {});
    pruneAt_ = 16;
    const Animation animation = AnimationScope::current();
    for (const Reader& reader : readers) {
        const auto tracker = reader.tracker.lock();
        if (tracker && tracker->armed && tracker->round == reader.round) tracker->fire(animation);
    }
}

Tracker::Tracker(std::function<void(Animation)> changed)
    : state_(std::make_shared<detail::TrackerState>()) {
    state_->changed = std::move(changed);
}

Tracker::~Tracker() {
    stop();
}

void Tracker::track(const std::function<void()>& read) {
    // Advancing the round first makes the previous track's reads stale before new ones are
    // recorded.
    stop();
    Recording current{state_, {}};
    // Restore puts the outer recording back even when the closure throws, so nested track calls
    // work.
    Recording* outer = std::exchange(recording, &current);
    struct Restore {
        Recording* outer;
        ~Restore() { recording = outer; }
    } restore{outer};
    read();
    // Arming comes last, so a closure that throws leaves the tracker disarmed, and a change made
    // while reading fires nothing.
    state_->armed = true;
}

void Tracker::stop() {
    state_->armed = false;
    ++state_->round;
}

bool Tracker::isArmed() const {
    return state_->armed;
}

}  // namespace brindlecap
