/*
 * Builds the look's fonts from the DejaVu families by pixel size and measures or fits text to a
 * width. The four named fonts are function-local statics, made on first call and then shared by
 * reference. fitText keeps the text whole while it can, stepping the size down one pixel at a
 * time, and elides only at the smallest size allowed.
 */
#include "look/fonts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace brindlecap {

namespace Font {

QFont system(int pixelSize, Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // QFont takes only positive pixel sizes, so zero or negative requests become 1 px.
    font.setPixelSize(std::max(1, pixelSize));
    // Semibold, bold, heavy and black map to Bold; regular and medium to Normal.
    font.setWeight(weight >= Weight::semibold ? QFont::Bold : QFont::Normal);
    return font;
}

QFont compressed(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(QFont::Bold);
    return font;
}

const QFont& section() {
    static const QFont font = system(15, Weight::semibold);
    return font;
}

const QFont& text() {
    static const QFont font = system(14);
    return font;
}

const QFont& bold() {
    static const QFont font = system(14, Weight::semibold);
    return font;
}

const QFont& small() {
    static const QFont font = system(13);
    return font;
}

}  // namespace Font

qreal textWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

FittedText fitText(const QString& text, const QFont& font, qreal width, qreal minimumScale) {
    // A font set by point size reports a pixel size of -1, so its rounded point size serves as
    // pixels.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : int(std::round(font.pointSizeF()));
    // For example, size 14 at scale 0.8 gives ceil(11.2) = 12, so 14, 13 and 12 are tried; scales
    // outside 0 to 1 are clamped.
    const int smallest = std::max(1, int(std::ceil(size * std::clamp(minimumScale, 0.0, 1.0))));
    QFont fitted = font;
    for (int pixels = size; pixels >= smallest; --pixels) {
        fitted.setPixelSize(pixels);
        if (textWidth(text, fitted) <= width) return {fitted, text};
    }
    fitted.setPixelSize(smallest);
    // A negative width is treated as 0 for eliding.
    return {fitted, QFontMetricsF(fitted).elidedText(text, Qt::ElideRight, std::max(0.0, width))};
}

}  // namespace brindlecap
