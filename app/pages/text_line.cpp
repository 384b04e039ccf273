/*
 * Fits and paints lines made of pieces in their own fonts. fitLine shrinks every piece's pixel
 * size together, one pixel at a time, until the left part, the gap and the right part fit. Failing
 * that, it elides at the smallest size tried. paintLine draws both parts on one shared baseline,
 * the left part from the rect's left edge and the right part ending at its right edge.
 */
#include "pages/text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/fonts.h"

namespace brindlecap {

namespace {

int pixels(const QFont& font) {
    // A font set in points counts as that many pixels, rounded.
    return font.pixelSize() > 0 ? font.pixelSize() : int(std::round(font.pointSizeF()));
}

std::vector<TextPiece> scaled(const std::vector<TextPiece>& pieces, double factor) {
    std::vector<TextPiece> out = pieces;
    for (TextPiece& piece : out)
        piece.font.setPixelSize(std::max(1, int(std::round(pixels(piece.font) * factor))));
    return out;
}

// Cuts the pieces' text from the end so that they fit `width`, ending in an ellipsis.
void elide(std::vector<TextPiece>& pieces, qreal width) {
    qreal used = 0;
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        const qreal own = textWidth(it->text, it->font);
        // Pieces that fit are kept whole; the first that overflows is elided to the room left and
        // every piece after it is dropped.
        if (used + own <= width) {
            used += own;
            continue;
        }
        it->text = QFontMetricsF(it->font).elidedText(it->text, Qt::ElideRight,
                                                      std::max<qreal>(0, width - used));
        pieces.erase(it + 1, pieces.end());
        return;
    }
}

}  // namespace

qreal lineWidth(const std::vector<TextPiece>& pieces) {
    qreal width = 0;
    for (const TextPiece& piece : pieces) width += textWidth(piece.text, piece.font);
    return width;
}

TextLine fitLine(TextLine line, qreal width, qreal gap, qreal minimumScale) {
    int largest = 1;
    for (const auto* part : {&line.left, &line.right})
        for (const TextPiece& piece : *part) largest = std::max(largest, pixels(piece.font));
    // For example, a largest size of 14 and minimumScale 0.8 give ceil(11.2) = 12, so sizes 14, 13
    // and 12 are tried; a scale of 1 tries only the original size.
    const int smallest = std::max(1, int(std::ceil(largest * std::clamp(minimumScale, 0.0, 1.0))));
    TextLine fitted;
    // When nothing fits, the loop leaves `fitted` at the smallest size tried.
    for (int size = largest; size >= smallest; --size) {
        const double factor = double(size) / largest;
        fitted = {scaled(line.left, factor), scaled(line.right, factor)};
        const qreal needed =
            lineWidth(fitted.left) + (fitted.right.empty() ? 0 : gap + lineWidth(fitted.right));
        if (needed <= width) return fitted;
    }
    const qreal left = lineWidth(fitted.left);
    // If the left part plus the gap is already too wide, the right part is dropped and the left is
    // elided; otherwise the right part gets the room left.
    if (left + (fitted.right.empty() ? 0 : gap) > width) {
        fitted.right.clear();
        elide(fitted.left, width);
    } else if (!fitted.right.empty()) {
        elide(fitted.right, width - left - gap);
    }
    return fitted;
}

void paintLine(QPainter& painter, const QRectF& rect, const TextLine& line) {
    qreal ascent = 0, descent = 0;
    for (const auto* part : {&line.left, &line.right})
        for (const TextPiece& piece : *part) {
            const QFontMetricsF metrics(piece.font);
            ascent = std::max(ascent, metrics.ascent());
            descent = std::max(descent, metrics.descent());
        }
    // Centres the largest ascent and descent of any piece vertically in the rect.
    const qreal baseline = rect.center().y() + (ascent - descent) / 2;
    painter.save();
    const auto draw = [&](const std::vector<TextPiece>& pieces, qreal x) {
        for (const TextPiece& piece : pieces) {
            painter.setFont(piece.font);
            painter.setPen(piece.color);
            painter.drawText(QPointF(x, baseline), piece.text);
            x += textWidth(piece.text, piece.font);
        }
    };
    draw(line.left, rect.left());
    // The right part starts its own width before the rect's right edge, so it ends flush right.
    draw(line.right, rect.right() - lineWidth(line.right));
    painter.restore();
}

}  // namespace brindlecap
