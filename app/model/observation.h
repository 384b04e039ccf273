#pragma once

// Observed values and the tracking of who read them.
//
// An `Observed<T>` holds one piece of model state. Reading it while a `Tracker` is recording
// registers the read; assigning it tells every tracker that read it (once: a tracker fires on the
// first change after it tracked, then tracks again when it wants more). Derived values are plain
// functions of observed values, so whatever reads them is tracked on their sources.
//
// Single-threaded: observed values are read, assigned and tracked on the GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brindlecap {

// A spring animation: response in seconds and damping fraction (1 = no overshoot).
struct Spring {
    double response = 0;
    double damping = 1;
    bool operator==(const Spring&) const = default;
};

// The animation a change happens inside; none: not animated.
using Animation = std::optional<Spring>;

// Makes changes made during its lifetime carry `animation` to the trackers they notify. Nests.
class AnimationScope {
public:
    explicit AnimationScope(Animation animation);
    ~AnimationScope();
    AnimationScope(const AnimationScope&) = delete;
    AnimationScope& operator=(const AnimationScope&) = delete;

    // The animation of the innermost scope; none outside every scope.
    static Animation current();

private:
    Animation previous_;
};

namespace detail {
struct TrackerState;
}

// What every observed value shares: the trackers that read it since its last change.
class ObservedBase {
public:
    ObservedBase() = default;
    ObservedBase(const ObservedBase&) = delete;
    ObservedBase& operator=(const ObservedBase&) = delete;

    // The reads it keeps, stale ones included until they are pruned.
    std::size_t readerCount() const { return readers_.size(); }

protected:
    void reportRead() const;
    void reportChange();

private:
    struct Reader {
        std::weak_ptr<detail::TrackerState> tracker;
        std::uint64_t round = 0;  // the tracker's round when it read; a later round is stale
    };
    mutable std::vector<Reader> readers_;
    mutable std::size_t pruneAt_ = 16;
    friend struct detail::TrackerState;
};

// Whether assigning an equal value notifies.
enum class Notify {
    whenChanged,  // an equal value is stored silently
    always,       // every assignment notifies (for types without a meaningful equality)
};

template <class T, Notify notify = Notify::whenChanged>
class Observed : public ObservedBase {
public:
    // Runs after every assignment, equal or not, with the value before it.
    using DidSet = std::function<void(const T& previous)>;

    Observed() = default;
    explicit Observed(T initial) : value_(std::move(initial)) {}

    // Reads the value (registering the read with the tracker recording now, if any).
    const T& operator()() const {
        reportRead();
        return value_;
    }

    // Stores the value; notifies the trackers that read it unless it equals the stored one (with
    // Notify::whenChanged); then runs the did-set hook.
    void set(T value) {
        T previous = std::exchange(value_, std::move(value));
        bool changed = true;
        if constexpr (notify == Notify::whenChanged) changed = !(previous == value_);
        if (changed) reportChange();
        if (didSet_) didSet_(previous);
    }

    // Assigns a changed copy: `modify([](auto& v) { v.insert(x); })`.
    template <class F>
    void modify(F&& change) {
        T copy = value_;
        std::forward<F>(change)(copy);
        set(std::move(copy));
    }

    // Stores without notifying anyone or running the hook: for loading state at creation.
    void load(T value) { value_ = std::move(value); }

    void didSet(DidSet hook) { didSet_ = std::move(hook); }

private:
    T value_{};
    DidSet didSet_;
};

// Records what a reading closure reads, and calls `changed` once, on the first change of any of
// it (with that change's animation). Tracking again replaces what was tracked. Destroying the
// tracker stops it; the callback may destroy it.
class Tracker {
public:
    explicit Tracker(std::function<void(Animation)> changed);
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    void track(const std::function<void()>& read);
    // Forgets what was tracked; nothing fires until the next `track`.
    void stop();
    // Tracked and not fired since.
    bool isArmed() const;

private:
    std::shared_ptr<detail::TrackerState> state_;
};

}  // namespace brindlecap
