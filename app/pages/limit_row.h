#pragma once

// One limit of the window shown large: a title line (the limit's name, its used share and a
// caption or the hovered moment) over its time bar. A limit that runs out before its reset can be
// tried at a later end: by dragging the bar's handle, with the arrow keys while the row has focus,
// or with the accessibility adjust actions. The trial lives in the model while the user holds it.

#include <QWidget>
#include <optional>
#include <vector>

#include "look/accessible.h"
#include "look/focus_mark.h"
#include "model/app_model.h"
#include "pages/limit_bar.h"
#include "pages/limit_row_facts.h"
#include "pages/text_line.h"

namespace brindlecap {

class Motion;

class LimitRow : public QWidget, public AccessibleSource, public Focusable {
    Q_OBJECT

public:
    // The row's height in the layout; the widget reaches `BarGeometry::overhang` beyond it above
    // and below, where the handle and the hover line do.
    static constexpr qreal height = 62;
    static constexpr qreal barTop = 28;  // below the row's top

    // What the timeline hands each row.
    struct State {
        Forecast forecast;
        double span = 0;
        std::optional<double> hover;
        std::vector<double> lines;
        Date now = 0;
        std::optional<Date> tried;
        QString paceTitle;
    };

    // Keeps the model to set its trial and its grow flag; non-owning: the model outlives the page.
    LimitRow(AppModel& model, QWidget* parent = nullptr);
    ~LimitRow() override;

    // Takes the new state; the end moves along the change's spring when it has one.
    void setState(State state, Animation animation = std::nullopt);
    const State& state() const { return state_; }
    LimitRowFacts facts() const;

    // Tries the end `offset` seconds after now (clamped); only on a row that runs out early.
    void move(double offset);

    // The bar as drawn now, in its own coordinates, and where it sits in the widget.
    BarGeometry bar() const;
    QRectF barRect() const;
    // The title line's two parts, as drawn, and their boxes.
    TextLine titleLine() const;
    QRectF leftTextRect() const;
    QRectF rightTextRect() const;
    qreal grown() const;

    AccessibleNode accessibleNode() const override;
    void doAccessibleAction(int index, const QString& action) override;
    // The focus mark goes around the handle.
    FocusOutline focusOutline() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString caption() const;
    bool contrast() const;
    void dragTo(qreal x);
    void endDrag();  // lets go: the trial this row holds snaps back
    void followPointer(const QPointF& at);
    // One step later or earlier, by an arrow key or the adjust actions; the end it lands on is
    // read out once the row shows it.
    void tryStep(bool later);

    AppModel& model_;
    State state_;
    Motion* grow_;  // non-owning: children of this widget
    Motion* end_;
    Motion* fade_;           // the caption's cross-fade, 0 to 1
    QString fadingCaption_;  // the caption it fades from
    bool dragging_ = false;
    bool hasState_ = false;
    bool announces_ = false;  // a step was asked for: its end is read out
};

// Whether the Usage tab draws the stronger fills: the desktop asks for more contrast, or the user
// defaults hold true for "increaseContrast" (the application never writes it).
bool usageContrast(const AppModel& model);

}  // namespace brindlecap
