#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "look/fade.h"
#include "look/spring_animation.h"

class QPainter;

namespace brindlecap {

// The state a selectable row's background shows.
struct RowSurfaceStyle {
    bool isOn = false;            // the row is ticked
    bool isOver = false;          // the pointer is over it
    std::optional<double> share;  // the row's share of a whole; none draws no share bar
    bool contrast = false;        // increased contrast
};

QColor rowFill(const RowSurfaceStyle& style);
QColor rowShareFill(bool isOn);
// The share bar's width: the row's width times the share, never under 18 nor over the row.
qreal rowShareWidth(qreal width, double share);

// Paints the surface. `on` and `over` run from 0 to 1 while the ticked and hovered states change;
// the style's own isOn and isOver are ignored.
void paintRowSurface(QPainter& painter, const QRectF& rect, const RowSurfaceStyle& style, qreal on,
                     qreal over);

// The rounded background of a selectable row; the row's own widgets go inside it. It follows the
// pointer's hover itself.
class RowSurface : public QWidget {
    Q_OBJECT

public:
    explicit RowSurface(QWidget* parent = nullptr);

    RowSurfaceStyle style() const;
    // A change of `on` springs into place unless `animated` is false.
    void setOn(bool on, bool animated = true);
    void setOver(bool over);
    void setShare(std::optional<double> share);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool isOn_ = false;
    bool isOver_ = false;
    std::optional<double> share_;
    qreal on_ = 0;
    SpringAnimation onMotion_{Spring{0.15, 1.0}};
    Fade over_{120};
};

}  // namespace brindlecap
