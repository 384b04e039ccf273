#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QEvent;
class QMouseEvent;
class QPoint;
class QWidget;

namespace brindlecap {

// The desktop settings as the components read them: `still` drops animations and press scales,
// `contrast` adds outlines and stronger fills.
bool still();
bool contrast();

// Repaints the widget whenever either setting changes.
void repaintOnLookChange(QWidget& widget);

// Draws the widget and its children at an opacity (through an opacity effect, dropped again once
// it is fully opaque).
void setOpacity(QWidget& widget, qreal opacity);

// A painted part's tooltip: its text and where it shows; no text, no tooltip.
struct RegionTip {
    QString text;
    QRect region;
};
// Answers the widget's tooltip events from `tipAt` (the part under the pointer): true when the
// event was one, which it has then handled.
bool answerTip(QWidget& widget, QEvent* event, const std::function<RegionTip(QPoint)>& tipAt);

// A click on one of a widget's painted parts: the left button pressed and released on the same
// part.
class PartClick {
public:
    void press(const QMouseEvent& event, int part);
    // The part clicked, or -1.
    int release(const QMouseEvent& event, int part);

private:
    int pressed_ = -1;
};

}  // namespace brindlecap
