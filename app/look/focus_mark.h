#pragma once

// The one mark of keyboard focus, the same on every control: a lilac ring 2 wide with a gap of 2
// outside the control's outline, so it shows on any fill (a lilac switch, an orange button, a
// ticked row). It is drawn by one widget laid over the control's surroundings (the window, or the
// scroll area the control scrolls in), which follows the focused control, its moves and its
// outline's changes, and is no element of its own for assistive technologies.

#include <QRectF>

class QPainter;
class QWidget;

namespace brindlecap {

// Where a control's shape lies, in its own coordinates.
struct FocusOutline {
    QRectF rect;
    qreal radius = 0;
};

// A control that shows the mark while it has the keyboard focus.
class Focusable {
public:
    virtual ~Focusable() = default;
    virtual FocusOutline focusOutline() const = 0;
};

struct FocusMarkStyle {
    static constexpr qreal gap = 2, width = 2;
    // How far the mark reaches beyond the outline.
    static constexpr qreal reach = gap + width;
};

// Paints the mark around an outline.
void paintFocusMark(QPainter& painter, const FocusOutline& outline);

// Makes the mark follow the keyboard focus; once per process (every focusable component calls
// it when made).
void installFocusMark();
// The control's outline changed without the control moving (a handle that slides): the mark
// follows if the control has the focus.
void focusOutlineChanged(QWidget* control);

}  // namespace brindlecap
