/*
 * Lays out and paints a lilac text link with an optional leading symbol, and wraps it in a button
 * widget that runs an action when clicked. layoutLink turns the title, symbol and font into every
 * rectangle, and paintLink draws into them. LinkButton calls layoutLink afresh for its size hint,
 * its focus outline and each paint, so no layout is stored and a new title needs only setTitle's
 * geometry and repaint requests.
 */
#include "look/link_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/symbols.h"

namespace brindlecap {

namespace {
constexpr qreal kSymbolSize = 12, kSpacing = 4;
}

LinkLayout layoutLink(const QString& title, const std::optional<QString>& symbol,
                      const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal titleWidth = metrics.horizontalAdvance(title);
    const qreal symbolSide = symbol ? Symbols::extent(kSymbolSize) : 0;
    // The row is as tall as the taller of the text line and the symbol. For example, a 17-high
    // line and a 14 symbol give 17, put the symbol's top at 6 + 1.5 = 7.5, and make a hit area 17
    // + 12 = 29 high.
    const qreal height = std::max(metrics.height(), symbolSide);
    const qreal top = LinkLayout::hitOutset;
    LinkLayout layout;
    qreal x = 0;
    if (symbol) {
        layout.symbol = QRectF(0, top + (height - symbolSide) / 2, symbolSide, symbolSide);
        x = symbolSide + kSpacing;
    }
    layout.title = QRectF(x, top + (height - metrics.height()) / 2, titleWidth, metrics.height());
    layout.label = QRectF(0, top, x + titleWidth, height);
    layout.size = QSizeF(layout.label.width(), height + 2 * LinkLayout::hitOutset);
    return layout;
}

QColor linkColor(bool isOver) {
    return withOpacity(Brand::lilac(), isOver ? 0.8 : 1.0);
}

void paintLink(QPainter& painter, const LinkLayout& layout, const QString& title,
               const std::optional<QString>& symbol, const QFont& font, bool isOver) {
    const QColor color = linkColor(isOver);
    // The box is set only when layoutLink was given a symbol, so a layout built without one draws
    // no symbol.
    if (symbol && layout.symbol)
        Symbols::paint(painter, *symbol, layout.symbol->center(), kSymbolSize, Font::Weight::bold,
                       color);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

LinkButton::LinkButton(const QString& title, const std::optional<QString>& symbol,
                       const QFont& font, std::function<void()> action, QWidget* parent)
    : PaintedButton(title, parent), symbol_(symbol), font_(font), action_(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void LinkButton::setTitle(const QString& title) {
    if (title == text()) return;
    setText(title);
    // The size hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
    update();
    notifyAccessible(this, QAccessible::NameChanged);
}

QSize LinkButton::sizeHint() const {
    const QSizeF size = layoutLink(text(), symbol_, font_).size;
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

FocusOutline LinkLayout::focusOutline() const {
    // A text's own sides bear no space.
    return {label.adjusted(-3, 0, 3, 0), 6};
}

FocusOutline LinkButton::focusOutline() const {
    return layoutLink(text(), symbol_, font_).focusOutline();
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLink(painter, layoutLink(text(), symbol_, font_), text(), symbol_, font_, isOver());
}

}  // namespace brindlecap
