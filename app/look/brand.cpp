/*
 * Holds brand colours, built once as function-local statics, and renders the glyph from
 * AppIcon::glyph into a tinted image. templateImage draws the SVG at device resolution, then
 * repaints the pixels it covered in one colour; mark and paintMark reach it with chosen sizes.
 */
#include "look/brand.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "model/app_icon.h"

namespace brindlecap {

namespace Brand {

const QColor& orange() {
    static const QColor color = QColor::fromRgb(255, 90, 31);
    return color;
}

const QColor& lilac() {
    static const QColor color = QColor::fromRgb(233, 216, 255);
    return color;
}

const QColor& ink() {
    static const QColor color = QColor::fromRgb(42, 10, 30);
    return color;
}

QByteArray markSvg() {
    return QByteArray::fromStdString(AppIcon::glyph());
}

QImage templateImage(const QByteArray& svg, qreal size, const QColor& tint,
                     qreal devicePixelRatio) {
    // At least one pixel, rounded up. For example, size 18 at ratio 1.5 gives 27 pixels; size 0
    // gives 1.
    const int pixels = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in logical units, which is why the render rectangle is
    // size by size.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // Keep the glyph's coverage, take the colour from the surroundings.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the glyph's coverage as alpha, so the tint lands only where the glyph was
    // drawn.
    painter.fillRect(QRectF(0, 0, size, size), tint);
    return image;
}

QImage mark(qreal size, const QColor& tint, qreal devicePixelRatio) {
    return templateImage(markSvg(), size, tint, devicePixelRatio);
}

void paintMark(QPainter& painter, const QRectF& box, const QColor& tint) {
    // A null device or a ratio below 1 counts as 1.
    const qreal ratio =
        std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const qreal side = std::min(box.width(), box.height());
    // Renders at twice the device ratio and smooth-scales down. For example, a 20 x 14 box at
    // ratio 1 gives side 14 and a 28 x 28 pixel image.
    const QImage image = mark(side, tint, ratio * 2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                      image);
    painter.restore();
}

}  // namespace Brand

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor result = color;
    // Clamped, so an opacity of 1.4 gives full alpha.
    result.setAlphaF(float(std::clamp<qreal>(opacity, 0.0, 1.0)));
    return result;
}

QColor mixColor(const QColor& a, const QColor& b, qreal t) {
    // Per-channel linear blend in float: red 0 to 1 at t = 0.25 gives 0.25.
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

}  // namespace brindlecap
