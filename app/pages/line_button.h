#pragma once

#include <QString>

#include "look/painted_button.h"
#include "look/row_surface.h"
#include "look/tick_box.h"

class QPainter;

namespace brindlecap {

// How a tick reads out: "partly selected", "selected" or "not selected".
QString markValue(TickBox::Mark mark);

// A line's title in white, cut in the middle to fit, and its size at the right of its box.
void paintTitleAndSize(QPainter& painter, const QRectF& titleBox, const QString& title,
                       const QRectF& sizeBox, const QString& size);

// The button of a list line: a tick, and texts the line paints. The whole line is one check box
// for assistive technologies, read with the line's sentence and its tick; the focus mark goes
// around the whole line.
class LineButton : public PaintedButton {
    Q_OBJECT

public:
    explicit LineButton(QWidget* parent = nullptr);

    TickBox::Mark mark() const { return tick_->mark(); }
    void setMark(TickBox::Mark mark, bool animated = true);
    // The sentence read for the line.
    QString spoken() const { return spoken_; }
    void setSpoken(const QString& sentence);
    // The group the line is listed in, its description: the group's head stands apart from the
    // lines, and a reader going from line to line would not hear it.
    QString group() const { return group_; }
    void setGroup(const QString& group);

    AccessibleNode accessibleNode() const override;
    FocusOutline focusOutline() const override;

Q_SIGNALS:
    // The button has gained keyboard focus.
    void focused();

protected:
    // Centres the tick on the box where it is drawn, in the button's coordinates.
    void placeTick(const QRectF& box);
    void focusInEvent(QFocusEvent* event) override;

private:
    TickBox* tick_;
    QString spoken_;
    QString group_;
};

// A list line: its button on a row surface. The page connects its signals to the model.
class LineSurface : public RowSurface {
    Q_OBJECT

public:
    // Takes the button as its child.
    explicit LineSurface(LineButton* button, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();  // the line's button
    void entered();  // the pointer came over the line
    void focused();  // the line's button gained keyboard focus

protected:
    void enterEvent(QEnterEvent* event) override;

private:
    LineButton* button_;  // non-owning: a child
};

}  // namespace brindlecap
