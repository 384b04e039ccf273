#pragma once

#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "look/accessible.h"
#include "look/focus_mark.h"
#include "look/look.h"
#include "look/spring_animation.h"

class QPainter;

namespace brindlecap {

// A segmented picker's geometry: a rounded track, inset by 2, split into equal segments 28 high.
struct SegmentsLayout {
    QRectF track;
    QRectF inner;
    int count = 0;

    QRectF segment(int index) const;
    // The selection pill at a fractional index while it slides.
    QRectF pill(qreal position) const;
    // The segment under the point, or -1.
    int indexAt(const QPointF& point) const;
};
SegmentsLayout layoutSegments(const QRectF& rect, int count);

void paintSegments(QPainter& painter, const SegmentsLayout& layout, const QStringList& titles,
                   int selection, qreal pillPosition, bool contrast);

// A segmented picker: equal segments side by side, the selected one on a lilac pill that slides.
// A tap selects (also the segment already selected) and reports it through `selected`; when an
// announcement is given, its sentence, built after the change, goes to the announcer. The Tab key
// reaches it; the arrow keys then tap the segment before or after the selected one and Space the
// selected one. Assistive technologies read the selection as its value and follow it as the
// focused segment.
class Segments : public QWidget, public AccessibleSource, public Focusable {
    Q_OBJECT

public:
    static constexpr int fixedHeight = 32;

    Segments(const QStringList& titles, int selection, const QString& label,
             QWidget* parent = nullptr);

    QStringList titles() const { return titles_; }
    int selection() const { return selection_; }
    // The selection as the model holds it; the pill slides there.
    void setSelection(int index);
    void setTip(const QString& tip) { setToolTip(tip); }
    // The sentence read out after a tap, asked for once the tap's change is made.
    void setAnnounce(std::function<QString()> announce) { announce_ = std::move(announce); }
    // Where sentences go (the model's announcer).
    void setAnnouncer(std::function<void(const QString&)> announcer) {
        announcer_ = std::move(announcer);
    }

    // What a tap on the segment does.
    void tap(int index);

    qreal pillPosition() const { return pill_; }
    SegmentsLayout currentLayout() const;
    QSize sizeHint() const override;

    AccessibleNode accessibleNode() const override;
    int accessibleChildCount() const override { return int(titles_.size()); }
    AccessibleNode accessibleChild(int index) const override;
    void doAccessibleAction(int index, const QString& action) override;
    FocusOutline focusOutline() const override;

Q_SIGNALS:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList titles_;
    int selection_;
    QString label_;
    std::function<QString()> announce_;
    std::function<void(const QString&)> announcer_;
    qreal pill_;
    PartClick click_;
    SpringAnimation sliding_{Spring{0.25, 1.0}};
};

}  // namespace brindlecap
