#pragma once

#include <functional>
#include <memory>

#include "model/observation.h"
#include "model/tasks.h"

namespace brindlecap {

// Runs `action` at once, then again on the next turn of the event loop after anything `read`
// read has changed, tracking what `read` reads anew after each run. Changes made before the
// action runs again are folded into that one run; the action gets the animation of the change
// that started it (none on the first run). Ends when destroyed.
class Watch {
public:
    Watch(Tasks& tasks, std::function<void()> read, std::function<void(Animation)> action);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace brindlecap
