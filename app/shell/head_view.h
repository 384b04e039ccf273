#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "look/accessible.h"
#include "look/fonts.h"
#include "look/spring_animation.h"
#include "model/app_model.h"

class QPainter;

namespace brindlecap {

// One line of text placed on its baseline.
struct PlacedText {
    FittedText text;
    QPointF baseline;  // the left end of its baseline
    qreal width = 0;

    bool operator==(const PlacedText& other) const;
};

// Where the header's parts go, 20 in from each side: the title line 16 below the top and 24 high
// (the left words and the quieter right part, both whole, shrunk together down to 0.75 when they
// must), and with a number the number line 41 below the top and 108 high. When the two parts do
// not fit one line, the right part takes a second line under the first, both lines starting 8
// below the top, and the number line moves 12 down.
struct HeadLayout {
    static constexpr qreal padding = 20;

    std::optional<PlacedText> left;
    std::optional<PlacedText> right;
    std::optional<PlacedText> number;
    std::optional<PlacedText> unit;
    QRectF numberLine;  // empty without a number
    qreal height = 56;  // 56, or 152 with a number
    int lines = 1;      // title lines
};
HeadLayout layoutHead(const AppModel::Head& head, qreal width);

// Paints the parts of one header; `trial` draws the number white instead of orange.
void paintHeadParts(QPainter& painter, const HeadLayout& layout, bool trial, qreal leftOpacity,
                    qreal rightOpacity, qreal numberOpacity);

// The open panel's header line, read out as one heading. A new head cross-fades in (quickly while
// it previews a choice); the number's tooltip is the head's tip.
class HeadView : public QWidget, public AccessibleSource {
    Q_OBJECT

public:
    explicit HeadView(QWidget* parent = nullptr);

    const AppModel::Head& head() const { return head_; }
    void setHead(const AppModel::Head& head);
    // The cross-fade's progress: 1 once the new head is fully in.
    qreal progress() const { return progress_; }

    QSize sizeHint() const override;
    AccessibleNode accessibleNode() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel::Head head_;
    AppModel::Head previous_;
    qreal progress_ = 1;
    SpringAnimation fading_;
};

}  // namespace brindlecap
