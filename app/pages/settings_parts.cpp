#include "pages/settings_parts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "shell/brand.h"
#include "shell/fonts.h"

namespace brindlecap {

QWidget* option(const QString& title, QWidget* control) {
    auto* label = new QLabel(title);
    label->setFont(Font::text());
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return option(label, control);
}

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

MiddleCut::MiddleCut(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QString MiddleCut::shown() const {
    return QFontMetricsF(Font::text()).elidedText(text_, Qt::ElideMiddle, width());
}

QSize MiddleCut::sizeHint() const {
    return QSize(int(std::ceil(textWidth(text_, Font::text()))) + 1, 20);
}

QSize MiddleCut::minimumSizeHint() const {
    return QSize(0, 20);
}

void MiddleCut::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(Font::text());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
}

QLabel* secondaryText(const QString& text, const QFont& font, bool wraps) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withOpacity(Qt::white, 0.72));
    label->setPalette(palette);
    return label;
}

FittedLine::FittedLine(const QFont& font, qreal minimumScale, QWidget* parent)
    : QWidget(parent), font_(font), minimumScale_(minimumScale) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

FittedText FittedLine::fitted() const {
    return fitText(text_, font_, width(), minimumScale_);
}

QSize FittedLine::sizeHint() const {
    return QSize(int(std::ceil(textWidth(text_, font_))) + 1, 20);
}

QSize FittedLine::minimumSizeHint() const {
    return QSize(0, 20);
}

void FittedLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const FittedText shown = fitted();
    painter.setFont(shown.font);
    painter.setPen(withOpacity(Qt::white, 0.72));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown.text);
}

}  // namespace brindlecap
