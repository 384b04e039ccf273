#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace brindlecap {

// What assistive technologies learn of one painted element.
struct AccessibleNode {
    enum class Check { none, off, partly, on };

    QAccessible::Role role = QAccessible::StaticText;
    QString label;  // the name
    QString value;  // the value as read out
    QString tip;    // the description (the tooltip)
    QRect rect;     // in the widget's coordinates; empty: the widget's own rectangle
    Check check = Check::none;
    bool selectable = false;
    bool selected = false;
    bool focused = false;  // a painted child that has the keyboard (its widget's focus)
    bool expandable = false;
    bool expanded = false;
    bool enabled = true;
    bool hasRange = false;  // a slider: current within minimum...maximum
    double current = 0, minimum = 0, maximum = 0, step = 0;
    QStringList actions;  // names of QAccessibleActionInterface (pressAction() and the like)

    static AccessibleNode heading(const QString& label, const QString& tip = {});
    static AccessibleNode text(const QString& label);
    static AccessibleNode button(const QString& label, const QString& tip = {});
    static AccessibleNode checkBox(const QString& label, Check check);
    static AccessibleNode tab(const QString& label, bool selected);
    static AccessibleNode slider(const QString& label, const QString& value, double current,
                                 double minimum, double maximum, double step);
};

// A widget that paints its elements itself and describes them: the widget as a whole, and any
// number of painted children (segments, bars, rows) that are not widgets of their own.
class AccessibleSource {
public:
    virtual ~AccessibleSource() = default;

    virtual AccessibleNode accessibleNode() const = 0;
    virtual int accessibleChildCount() const { return 0; }
    virtual AccessibleNode accessibleChild(int index) const;
    // Runs a named action on the widget (index -1) or on a painted child.
    virtual void doAccessibleAction(int index, const QString& action);
};

// Installs, once per process, the factory that gives every AccessibleSource widget its
// accessible interface. Every component calls it when made.
void installPaintedAccessibility();

// Tells assistive technologies that the widget (child -1) or one of its painted children changed.
void notifyAccessible(QWidget* widget, QAccessible::Event event, int child = -1);
// Tells that a painted child has the keyboard, once the widget's own focus has been told (the
// toolkit tells that after the focus-in event): only while the widget still has the focus.
void notifyFocusedChild(QWidget* widget, int child);
void notifyAccessibleState(QWidget* widget, const QAccessible::State& changed, int child = -1);

}  // namespace brindlecap
