#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace brindlecap {

// The brand palette and the product glyph. Colours are sRGB, opaque, made once.
namespace Brand {

const QColor& orange();  // #FF5A1F: the primary button, warnings, header numbers, usage bars
const QColor& lilac();   // #E9D8FF: links, ticks, the selected segment, switches that are on
const QColor& ink();     // #2A0A1E: marks and text drawn on lilac or orange

// The product glyph: one filled path in a 100 x 100 view box.
QByteArray markSvg();

// The glyph as a template image: size x size logical pixels, drawn in `tint`. Never fails: an SVG
// that cannot be decoded gives a transparent image of the same size.
QImage mark(qreal size, const QColor& tint = Qt::white, qreal devicePixelRatio = 1.0);
QImage templateImage(const QByteArray& svg, qreal size, const QColor& tint, qreal devicePixelRatio);

// Draws the glyph into `box` in `tint`.
void paintMark(QPainter& painter, const QRectF& box, const QColor& tint = Qt::white);

}  // namespace Brand

// `color` with its alpha set to `opacity` (0...1): "white at 0.72" is withOpacity(Qt::white, 0.72).
QColor withOpacity(const QColor& color, qreal opacity);
// The colour between a and b at t (0 gives a, 1 gives b), alpha included.
QColor mixColor(const QColor& a, const QColor& b, qreal t);

}  // namespace brindlecap
