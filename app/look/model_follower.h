#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "model/observation.h"

namespace brindlecap {

// Keeps a view in step with the model. `refresh` reads what the view shows and applies it; it runs
// tracked, so at the first change of anything it read another refresh is posted to the next turn of
// the event loop (changes before then fold into it), with the animation of that change. A refresh
// reads and draws: it never assigns the model. Ends with the context.
class ModelFollower {
public:
    ModelFollower(QObject* context, std::function<void(Animation)> refresh);
    ModelFollower(const ModelFollower&) = delete;
    ModelFollower& operator=(const ModelFollower&) = delete;

    // Refreshes now, without animation, and follows from then on.
    void start() { run(std::nullopt); }

private:
    void run(Animation animation);

    QPointer<QObject> context_;
    std::function<void(Animation)> refresh_;
    Tracker tracker_;
};

}  // namespace brindlecap
