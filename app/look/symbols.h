#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include "look/fonts.h"

class QColor;
class QPainter;

namespace brindlecap {

// The few symbol images the look uses, drawn as our own painter paths: "minus", "checkmark",
// "plus", "chevron.right", "gearshape" and "exclamationmark.triangle.fill".
namespace Symbols {

bool has(const QString& name);

// The symbol's filled outline for text of `size` pixels at `weight`, centred on the origin.
// Empty for an unknown name.
QPainterPath path(const QString& name, qreal size, Font::Weight weight = Font::Weight::regular);

// The width and height the symbol takes beside text of `size` pixels.
qreal extent(qreal size);

void paint(QPainter& painter, const QString& name, const QPointF& center, qreal size,
           Font::Weight weight, const QColor& color);

}  // namespace Symbols

}  // namespace brindlecap
