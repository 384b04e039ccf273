#pragma once

#include <QColor>
#include <QRectF>

#include "look/painted_button.h"
#include "look/spring_animation.h"

class QPainter;

namespace brindlecap {

// A switch's geometry and colours: a 48 x 28 capsule, lilac when on and a white wash when off, with
// a 22-point knob inset by 3, black at the trailing end when on, white at the leading end when off.
struct LilacSwitchStyle {
    static constexpr qreal width = 48, height = 28, inset = 3;

    // The knob at a position from 0 (off) to 1 (on); a spring may carry it slightly beyond.
    static QRectF knob(const QRectF& capsule, qreal position);
    static QColor trackColor(qreal position);
    static QColor knobColor(qreal position);
};

// The capsule drawn in a switch's rectangle: at its left, centred vertically.
QRectF lilacSwitchCapsule(const QRectF& rect);
void paintLilacSwitch(QPainter& painter, const QRectF& rect, qreal position);

// An on/off switch. Its text is not drawn: it is what assistive technologies read as its label.
class LilacSwitch : public PaintedButton {
    Q_OBJECT

public:
    explicit LilacSwitch(const QString& label, bool on = false, QWidget* parent = nullptr);

    qreal position() const { return position_; }

    QSize sizeHint() const override;
    AccessibleNode accessibleNode() const override;
    FocusOutline focusOutline() const override;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal position_;
    bool clicking_ = false;
    SpringAnimation sliding_{Spring{0.3, 0.7}};
};

}  // namespace brindlecap
