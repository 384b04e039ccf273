#pragma once

// A number moved along a spring, for the Usage tab's bars (the grow-in, the end snapping back).
// Immediate under reduced motion. Kept apart from the model's headers: the pages' widgets include
// those, and this wraps the shell's spring animation.

#include <QObject>
#include <functional>
#include <memory>

namespace brindlecap {

class SpringAnimation;

class Motion : public QObject {
    Q_OBJECT

public:
    explicit Motion(double value, QObject* parent = nullptr);
    ~Motion() override;

    double value() const;
    double target() const { return target_; }
    bool isMoving() const;

    // Moves to `target` along a spring of this response (seconds) and damping fraction.
    void animateTo(double target, double response, double damping);
    // Sets the value at once, ending any motion.
    void jumpTo(double value);

Q_SIGNALS:
    void changed();

private:
    SpringAnimation* animation_;  // non-owning: a child of this object
    double target_;
};

}  // namespace brindlecap
