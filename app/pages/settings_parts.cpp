/*
 * Builds settings rows and plain labels, and OneLine, a single line of text that first shrinks its
 * font down to a floor and only then cuts the text.
 */
#include "pages/settings_parts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"

namespace brindlecap {

QWidget* option(const QString& title, QWidget* control) {
    return option(plainText(title, Font::text(), Qt::white, false), control);
}

// The title stretches to take the spare width. The control keeps its own size, 8 to the right of
// the title.
QWidget* option(QWidget* title, QWidget* control) {
    auto* row = new QWidget;
    row->setFixedHeight(optionHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(title, 1, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// PlainText shows markup characters as they are. The colour is set through the WindowText palette
// role.
QLabel* plainText(const QString& text, const QFont& font, const QColor& color, bool wraps) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* secondaryText(const QString& text, const QFont& font, bool wraps) {
    return plainText(text, font, withOpacity(Qt::white, 0.72), wraps);
}

OneLine::OneLine(const QString& text, const QFont& font, const QColor& color, qreal minimumScale,
                 Qt::TextElideMode cut, QWidget* parent)
    : QWidget(parent), font_(font), color_(color), minimumScale_(minimumScale), cut_(cut) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

// Unchanged text returns early, so the accessible name is not reset and no repaint is asked.
void OneLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// fitText tries smaller fonts down to minimumScale. If even the smallest cannot show the whole
// text, it is cut with the shrunken font at the widget's width, at the end or in the middle as
// set.
FittedText OneLine::fitted() const {
    FittedText fitted = fitText(text_, font_, width(), minimumScale_);
    if (fitted.text != text_)
        fitted.text = QFontMetricsF(fitted.font).elidedText(text_, cut_, width());
    return fitted;
}

// The text's full width at full size, plus 1 for rounding; the height is fixed at 20.
QSize OneLine::sizeHint() const {
    return QSize(int(std::ceil(textWidth(text_, font_))) + 1, 20);
}

// Zero width, so layouts may narrow it to anything and fitted() shrinks or cuts the text to match.
QSize OneLine::minimumSizeHint() const {
    return QSize(0, 20);
}

void OneLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const FittedText shown = fitted();
    painter.setFont(shown.font);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown.text);
}

}  // namespace brindlecap
