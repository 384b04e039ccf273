#pragma once

#include <QVariantAnimation>

namespace brindlecap {

// A number eased out to a new value over a short time (hover highlights), from wherever it is.
// Immediate under reduced motion.
class Fade : public QVariantAnimation {
    Q_OBJECT

public:
    explicit Fade(int milliseconds, qreal value = 0, QObject* parent = nullptr);

    qreal value() const { return value_; }
    void fadeTo(qreal target);

Q_SIGNALS:
    void changed(qreal value);

private:
    qreal value_;
};

}  // namespace brindlecap
