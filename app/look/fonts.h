#pragma once

#include <QFont>
#include <QString>

namespace brindlecap {

// The look's fonts: DejaVu Sans by pixel size (1 px = 1 pt). Its digits are of equal width by
// default. DejaVu has no medium, semibold or heavy face: medium uses the regular face, semibold
// and heavier the bold one; a compressed width uses DejaVu Sans Condensed Bold.
namespace Font {

enum class Weight { regular, medium, semibold, bold, heavy, black };

QFont system(int pixelSize, Weight weight = Weight::regular);
QFont compressed(int pixelSize);

const QFont& section();  // 15, semibold
const QFont& text();     // 14, regular
const QFont& bold();     // 14, semibold
const QFont& small();    // 13, regular

}  // namespace Font

// The advance of `text` in `font`, in logical pixels.
qreal textWidth(const QString& text, const QFont& font);

// Text that shrinks before it is cut: the font at the largest size, down to `minimumScale` of its
// own, at which `text` fits `width`; still too wide at the smallest size, the text is elided.
struct FittedText {
    QFont font;
    QString text;
};
FittedText fitText(const QString& text, const QFont& font, qreal width, qreal minimumScale);

}  // namespace brindlecap
