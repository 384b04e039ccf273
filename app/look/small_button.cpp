/*
 * Paints small secondary buttons and animates their hover and press. paintSmallButton builds
 * resting, hovered and pressed copies of the style and blends their fill opacities by the
 * fractions over and pressed, and shrinks the drawing by the same pressed fraction. SmallButton
 * feeds it pressed_, which a spring moves towards 1 or 0 whenever the down state changes, and the
 * value of the over_ fade, repainting on each step of either.
 */
#include "look/small_button.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "look/shapes.h"

namespace brindlecap {

namespace {
// Shared by the fill and the contrast border so they follow the same outline.
constexpr qreal kRadius = 9;

QFont titleFont() {
    return Font::system(14, Font::Weight::medium);
}
}  // namespace

qreal SmallButtonStyle::fillOpacity() const {
    // Pressing outranks hover and contrast.
    if (isPressed) return 0.32;
    return isOver || contrast ? 0.24 : 0.16;
}

qreal SmallButtonStyle::scale() const {
    // When still, the button never shrinks.
    return isPressed && !still ? 0.96 : 1.0;
}

void paintSmallButton(QPainter& painter, const QRectF& rect, const SmallButtonStyle& style,
                      const QString& title, const QColor& textColor, qreal pressed, qreal over) {
    // The copies differ only in their press and hover flags; contrast and still come from the
    // caller.
    SmallButtonStyle resting = style, hovered = style, down = style;
    resting.isPressed = hovered.isPressed = false;
    resting.isOver = false;
    hovered.isOver = true;
    down.isPressed = true;
    // Example: without contrast and over 0.5, released is 0.16 + 0.08 * 0.5 = 0.20; with pressed
    // 0.5 the opacity becomes 0.20 + 0.12 * 0.5 = 0.26.
    const qreal released =
        resting.fillOpacity() + (hovered.fillOpacity() - resting.fillOpacity()) * over;
    const qreal opacity = released + (down.fillOpacity() - released) * pressed;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Example: pressed 0.5 scales by 1 - 0.04 * 0.5 = 0.98; when still, down.scale() is 1 and
    // nothing shrinks.
    scaleAbout(painter, rect, 1 - (1 - down.scale()) * pressed);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, opacity));
    painter.drawPath(roundedRect(rect, kRadius));
    if (style.contrast) drawInnerBorder(painter, rect, kRadius, 1, withOpacity(Qt::white, 0.5));
    painter.setFont(titleFont());
    painter.setPen(textColor);
    // The title is centred between the paddings and is not elided.
    painter.drawText(rect.adjusted(SmallButtonStyle::padding, 0, -SmallButtonStyle::padding, 0),
                     Qt::AlignCenter, title);
    painter.restore();
}

SmallButton::SmallButton(const QString& title, QWidget* parent) : PaintedButton(title, parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives the spring a double to start from, so the first press animates.
    pressing_.jumpTo(0.0);
    connect(&pressing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressed_ = value.toDouble();
        update();
    });
    // isDown is read when the signal fires, so one lambda serves both press and release.
    const auto follow = [this] { pressing_.animateTo(isDown() ? 1.0 : 0.0); };
    connect(this, &QAbstractButton::pressed, this, follow);
    connect(this, &QAbstractButton::released, this, follow);
    connect(&over_, &Fade::changed, this, [this] { update(); });
    repaintOnLookChange(*this);
}

SmallButtonStyle SmallButton::style() const {
    return {isDown(), isOver(), still(), contrast()};
}

void SmallButton::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

QSize SmallButton::sizeHint() const {
    const qreal width = textWidth(text(), titleFont()) + 2 * SmallButtonStyle::padding;
    // Titles narrower than 40 still get the 64 minimum.
    return QSize(std::max(SmallButtonStyle::minimumWidth, int(std::ceil(width))),
                 SmallButtonStyle::height);
}

void SmallButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Under reduced motion the press spring jumps, and the style drops the scale.
    paintSmallButton(painter, rect(), style(), text(), textColor_, pressed_, over_.value());
}

}  // namespace brindlecap
