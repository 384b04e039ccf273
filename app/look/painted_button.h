#pragma once

#include <QAbstractButton>

#include "look/accessible.h"
#include "look/focus_mark.h"

namespace brindlecap {

// The base of the look's buttons: painted by the subclass, read out as a button with its text
// (while enabled, pressing it from an assistive technology clicks it), following the pointer.
// The Tab key reaches it and it shows the focus mark around its outline (its whole rectangle
// with corners of 9 unless the subclass says otherwise); Space, Return and Enter press it.
class PaintedButton : public QAbstractButton, public AccessibleSource, public Focusable {
    Q_OBJECT

public:
    explicit PaintedButton(const QString& text, QWidget* parent = nullptr);

    bool isOver() const { return isOver_; }

    AccessibleNode accessibleNode() const override;
    void doAccessibleAction(int index, const QString& action) override;
    FocusOutline focusOutline() const override;

protected:
    // Runs when the pointer enters or leaves.
    virtual void hoverChanged(bool over) { (void)over; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isOver_ = false;
};

}  // namespace brindlecap
