#pragma once

// One line of text in pieces of their own font and colour ("Claude" in bold, " 42% used" in the
// text font), with an optional second part at the right end, shrunk as a whole before it is cut.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace brindlecap {

struct TextPiece {
    QString text;
    QFont font;
    QColor color;
};

struct TextLine {
    std::vector<TextPiece> left;
    std::vector<TextPiece> right;  // at the right end, at least `gap` after the left part
};

// The line with every font shrunk by the same factor, down to `minimumScale`, until both parts
// fit `width` with `gap` between them; still too wide at the smallest size, the right part is
// cut with an ellipsis (and the left part too when it alone is too wide).
TextLine fitLine(TextLine line, qreal width, qreal gap, qreal minimumScale);
qreal lineWidth(const std::vector<TextPiece>& pieces);

// Draws the line in `rect`, its parts on one baseline, centred vertically.
void paintLine(QPainter& painter, const QRectF& rect, const TextLine& line);

}  // namespace brindlecap
