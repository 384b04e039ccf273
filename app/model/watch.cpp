/*
 * Keeps the watch's state behind a shared pointer so that queued reruns hold only a weak
 * reference. Once the Watch is destroyed, a pending rerun finds no state and does nothing. Each
 * run calls the action first, then tracks `read` anew.
 */
#include "model/watch.h"

namespace brindlecap {

struct Watch::State : std::enable_shared_from_this<State> {
    Tasks& tasks;
    std::function<void()> read;
    std::function<void(Animation)> action;
    Tracker tracker{[this](Animation animation) { changed(animation); }};

    State(Tasks& tasks, std::function<void()> read, std::function<void(Animation)> action)
        : tasks(tasks), read(std::move(read)), action(std::move(action)) {}

    void run(Animation animation) {
        action(animation);
        tracker.track(read);
    }

    // Runs the action on the next turn, unless the watch has ended by then.
    void changed(Animation animation) {
        // `weak_from_this` works because the state is always made by `make_shared`, and the posted
        // task alone never keeps the state alive.
        tasks.post([weak = weak_from_this(), animation] {
            if (const auto state = weak.lock()) state->run(animation);
        });
    }
};

Watch::Watch(Tasks& tasks, std::function<void()> read, std::function<void(Animation)> action)
    : state_(std::make_shared<State>(tasks, std::move(read), std::move(action))) {
    state_->run(std::nullopt);
}

}  // namespace brindlecap
