#pragma once

#include <QWidget>

#include "look/spring_animation.h"

class QPainter;

namespace brindlecap {

// An 18 x 18 tick: empty, partly ticked ("minus") or ticked ("checkmark"). It speaks for nothing
// itself: the row that shows it does. The widget is `frame` square so the ticked box's larger
// scale fits; the box sits in its centre.
class TickBox : public QWidget {
    Q_OBJECT

public:
    enum class Mark { off, some, on };

    static constexpr qreal side = 18;
    static constexpr int frame = 22;
    // The box's scale for a mark: 1.12 when anything is ticked, 1 when not or when `still`.
    static qreal scaleFor(Mark mark, bool still);
    // The symbol on the box: none, "minus" or "checkmark".
    static QString symbolFor(Mark mark);
    // Paints the box for `mark` centred in `rect` at `scale`.
    static void paint(QPainter& painter, const QRectF& rect, Mark mark, qreal scale);

    explicit TickBox(Mark mark = Mark::off, QWidget* parent = nullptr);

    Mark mark() const { return mark_; }
    // The box scales to the new mark along a spring unless `animated` is false.
    void setMark(Mark mark, bool animated = true);
    qreal scale() const { return scale_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mark mark_;
    qreal scale_;
    SpringAnimation scaling_{Spring{0.3, 0.7}};
};

}  // namespace brindlecap
