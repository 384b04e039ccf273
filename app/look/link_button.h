#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

#include "look/painted_button.h"

class QPainter;

namespace brindlecap {

// A link's label: an optional symbol (12-point bold), 4 of spacing, then the title, centred
// vertically, with 6 more above and below that also take clicks.
struct LinkLayout {
    static constexpr qreal hitOutset = 6;

    QRectF label;                  // the visible label, inside the hit area
    std::optional<QRectF> symbol;  // its symbol's box
    QRectF title;
    QSizeF size;  // the whole hit area

    // Where the focus mark goes: round the label, with a little room at its ends.
    FocusOutline focusOutline() const;
};
LinkLayout layoutLink(const QString& title, const std::optional<QString>& symbol,
                      const QFont& font);

// Lilac, at 0.8 while the pointer is over it.
QColor linkColor(bool isOver);
void paintLink(QPainter& painter, const LinkLayout& layout, const QString& title,
               const std::optional<QString>& symbol, const QFont& font, bool isOver);

// A lilac text link with an optional symbol. Its widget reaches `LinkLayout::hitOutset` above and
// below its label, so a layout that lines the label up with its neighbours overlaps it by that.
class LinkButton : public PaintedButton {
    Q_OBJECT

public:
    LinkButton(const QString& title, const std::optional<QString>& symbol, const QFont& font,
               std::function<void()> action, QWidget* parent = nullptr);

    void setTitle(const QString& title);

    QSize sizeHint() const override;
    FocusOutline focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> symbol_;
    QFont font_;
    std::function<void()> action_;
};

}  // namespace brindlecap
