#pragma once

#include <QColor>

#include "look/fade.h"
#include "look/painted_button.h"
#include "look/spring_animation.h"

class QPainter;

namespace brindlecap {

// How a small secondary button looks: a white wash that strengthens on hover and press.
struct SmallButtonStyle {
    bool isPressed = false;
    bool isOver = false;
    bool still = false;
    bool contrast = false;

    static constexpr int height = 32;
    static constexpr int minimumWidth = 64;
    static constexpr int padding = 12;

    // The fill's opacity: 0.32 pressed; 0.24 hovered or with increased contrast; 0.16 at rest.
    qreal fillOpacity() const;
    // 0.96 while pressed, 1 otherwise or when still.
    qreal scale() const;
};

// Paints the button; `pressed` and `over` run from 0 to 1 while those states change.
void paintSmallButton(QPainter& painter, const QRectF& rect, const SmallButtonStyle& style,
                      const QString& title, const QColor& textColor, qreal pressed, qreal over);

// A small secondary button: its title in 14-point text, 12 of padding on each side, at least 64
// wide and 32 high.
class SmallButton : public PaintedButton {
    Q_OBJECT

public:
    explicit SmallButton(const QString& title, QWidget* parent = nullptr);

    SmallButtonStyle style() const;
    // The title's colour (white unless the page says otherwise).
    void setTextColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool over) override { over_.fadeTo(over ? 1 : 0); }

private:
    QColor textColor_ = Qt::white;
    qreal pressed_ = 0;
    SpringAnimation pressing_{Spring{0.3, 0.7}};
    Fade over_{120};
};

}  // namespace brindlecap
