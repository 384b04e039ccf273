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

    QSize sizeHint() const override;
    FocusOutline focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isPrimary_;
    qreal scale_ = 1;
    SpringAnimation pressing_{Spring{0.3, 0.7}};
};

}  // namespace brindlecap
