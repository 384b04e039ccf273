#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "look/painted_button.h"

class QPainter;

namespace brindlecap {

class RightClick;

// What the closed island shows.
struct ClosedLook {
    bool isNotch = true;
    qreal notchHeight = 32;
    std::optional<QString> glance;
    std::optional<QString> signal;
    bool operator==(const ClosedLook&) const = default;
};

// Where its parts go in an island of `size`: at the notch a row as tall as the notch, padded 14,
// with the mark on the left and the glance on the right; below it (or alone under the status
// item) the signal's row, 42 high at the notch and 44 under the item.
struct ClosedLayout {
    QRectF mark;        // empty under the status item
    QRectF glance;      // the glance's box, its text right-aligned
    QRectF signalRow;   // empty without a signal
    QRectF signalText;  // the row padded 14
};
ClosedLayout layoutClosed(const QSizeF& size, const ClosedLook& look);

// The glance's font: 13-point semibold with digits of equal width.
QFont glanceFont();

void paintClosed(QPainter& painter, const ClosedLayout& layout, const ClosedLook& look);

// The closed island: one button the size of the island. A click runs `toggle`, a right click
// `menu`; hovering reports through `onHover`. Read out as the signal when one shows, else as
// "Open Brindlecap" with the glance's tooltip as its value.
class ClosedIsland : public PaintedButton {
    Q_OBJECT

public:
    explicit ClosedIsland(QWidget* parent = nullptr);

    const ClosedLook& look() const { return look_; }
    void setLook(const ClosedLook& look, const QString& glanceTip);

    std::function<void()> toggle;
    std::function<void()> menu;
    std::function<void(bool)> onHover;

    AccessibleNode accessibleNode() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool over) override;

private:
    ClosedLook look_;
    QString glanceTip_;
};

}  // namespace brindlecap
