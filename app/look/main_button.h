#pragma once

#include <QColor>

#include "look/painted_button.h"
#include "look/spring_animation.h"

class QPainter;

namespace brindlecap {

// How a page's footer button looks: filled orange when primary and enabled, else a white wash.
struct MainButtonStyle {
    bool isPrimary = false;
    bool isEnabled = true;
    bool isPressed = false;
    bool still = false;

    static constexpr int height = 40;

    bool isFilled() const { return isPrimary && isEnabled; }
    QColor fill() const;
    QColor textColor() const;
    // 0.97 while pressed, 1 otherwise or when still.
    qreal scale() const;
};

void paintMainButton(QPainter& painter, const QRectF& rect, const MainButtonStyle& style,
                     const QString& title, qreal scale);

// A footer button: the full width, 40 high, the title in the section font.
class MainButton : public PaintedButton {
    Q_OBJECT

public:
    MainButton(const QString& title, bool isPrimary, QWidget* parent = nullptr);

    MainButtonStyle style() const;
    void setPrimary(bool isPrimary);
    qreal scale() const { return scale_; }

    // Whether it can be pressed. One with the keyboard keeps it while it cannot (a disabled one
    // would hand it on, and a reader would follow it there): it looks and reads disabled, and a
    // press does nothing, until it can be pressed again or loses the keyboard, when it is
    // disabled.
    void setAvailable(bool available);
    bool isAvailable() const { return available_; }

    QSize sizeHint() const override;
    AccessibleNode accessibleNode() const override;
    void doAccessibleAction(int index, const QString& action) override;
    FocusOutline focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool isPrimary_;
    bool available_ = true;
    qreal scale_ = 1;
    SpringAnimation pressing_{Spring{0.3, 0.7}};
};

}  // namespace brindlecap
