/*
 * Gives widgets that paint their own elements an accessible tree. A factory, installed once,
 * builds a PaintedAccessible for any QWidget that is also an AccessibleSource. That interface
 * reports the source's node as the widget's own role, texts, state, actions and range, and exposes
 * each painted element as a PaintedChild. No element content is cached: every query calls back
 * into the source, so a widget only changes what accessibleNode and accessibleChild return and
 * then sends one of the notify functions. PaintedChild interfaces are made on demand by index,
 * registered with QAccessible, and deleted with the widget's interface.
 */
#include "look/accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace brindlecap {

AccessibleNode AccessibleNode::heading(const QString& label, const QString& tip) {
    AccessibleNode node;
    node.role = QAccessible::Heading;
    node.label = label;
    node.tip = tip;
    return node;
}

// Keeps the default StaticText role and offers no actions.
AccessibleNode AccessibleNode::text(const QString& label) {
    AccessibleNode node;
    node.label = label;
    return node;
}

AccessibleNode AccessibleNode::button(const QString& label, const QString& tip) {
    AccessibleNode node;
    node.role = QAccessible::Button;
    node.label = label;
    node.tip = tip;
    // PaintedChild::doAction and PaintedAccessible::doAction forward only names found in this list
    // to the source.
    node.actions = {QAccessibleActionInterface::pressAction()};
    return node;
}

AccessibleNode AccessibleNode::checkBox(const QString& label, Check check) {
    AccessibleNode node;
    node.role = QAccessible::CheckBox;
    node.label = label;
    node.check = check;
    node.actions = {QAccessibleActionInterface::toggleAction()};
    return node;
}

AccessibleNode AccessibleNode::tab(const QString& label, bool selected) {
    AccessibleNode node;
    node.role = QAccessible::PageTab;
    node.label = label;
    // selected reaches the reported state through applyNode, which copies both selectable and
    // selected.
    node.selectable = true;
    node.selected = selected;
    node.actions = {QAccessibleActionInterface::pressAction()};
    return node;
}

// hasRange makes PaintedAccessible offer its value interface when this is the widget's own node.
// PaintedChild offers only the action interface, so a painted slider child reports its range only
// through the value text.
AccessibleNode AccessibleNode::slider(const QString& label, const QString& value, double current,
                                      double minimum, double maximum, double step) {
    AccessibleNode node;
    node.role = QAccessible::Slider;
    node.label = label;
    node.value = value;
    node.hasRange = true;
    node.current = current;
    node.minimum = minimum;
    node.maximum = maximum;
    node.step = step;
    node.actions = {QAccessibleActionInterface::increaseAction(),
                    QAccessibleActionInterface::decreaseAction()};
    return node;
}

// Default for a source without painted children: an empty StaticText node.
AccessibleNode AccessibleSource::accessibleChild(int) const {
    return {};
}

void AccessibleSource::doAccessibleAction(int, const QString&) {}

namespace {

// Adds the node's flags to a state that may already hold the widget's own flags. Only selectable
// and selected are overwritten; every other flag is only ever set. For example, Check::partly
// gives checkable, unchecked and checkStateMixed, while Check::none leaves the check flags as they
// were.
void applyNode(const AccessibleNode& node, QAccessible::State& state) {
    if (node.check != AccessibleNode::Check::none) {
        state.checkable = true;
        state.checked = node.check == AccessibleNode::Check::on;
        state.checkStateMixed = node.check == AccessibleNode::Check::partly;
    }
    state.selectable = node.selectable;
    state.selected = node.selected;
    if (node.focused) state.focusable = state.focused = true;
    if (node.expandable) {
        state.expandable = true;
        state.expanded = node.expanded;
        state.collapsed = !node.expanded;
    }
    // disabled is set here but never cleared, so a widget that is disabled stays disabled even
    // when its node says enabled.
    if (!node.enabled) state.disabled = true;
}

// Any other text kind gives an empty string, which PaintedAccessible::text takes as a cue to ask
// the widget instead.
QString textOf(const AccessibleNode& node, QAccessible::Text kind) {
    switch (kind) {
        case QAccessible::Name:
            return node.label;
        case QAccessible::Value:
            return node.value;
        case QAccessible::Description:
            return node.tip;
        default:
            return {};
    }
}

// One painted child: not an object of its own, it asks its widget for its description each time.
class PaintedChild : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedChild(QWidget* widget, AccessibleSource* source, int index)
        : widget_(widget), source_(source), index_(index) {}

    // widget_ is tested first, so source_, the same object as the widget, is never read once the
    // widget is gone. An index past the current count, such as 3 when the source now has 2
    // children, also makes the child invalid.
    bool isValid() const override { return widget_ && index_ < source_->accessibleChildCount(); }
    // A painted child has no QObject; it exists only as this registered interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override { return textOf(node(), kind); }
    void setText(QAccessible::Text, const QString&) override {}
    // Node rectangles are in widget coordinates, while accessible rectangles are on screen. For
    // example, a node rect of (10, 4, 30, 12) in a widget at screen (100, 200) gives (110, 204,
    // 30, 12).
    QRect rect() const override {
        if (!widget_) return {};
        const QRect local = node().rect.isEmpty() ? widget_->rect() : node().rect;
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return node().role; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Visibility comes from the widget, everything else from the node.
        if (!widget_ || !widget_->isVisible()) state.invisible = true;
        applyNode(node(), state);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return node().actions; }
    // Checks the node as it is at call time, so an action the element no longer offers is dropped.
    void doAction(const QString& action) override {
        if (isValid() && node().actions.contains(action))
            source_->doAccessibleAction(index_, action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Fetched fresh on every query; an invalid child reads as an empty default node.
    AccessibleNode node() const {
        return isValid() ? source_->accessibleChild(index_) : AccessibleNode{};
    }

    QPointer<QWidget> widget_;
    AccessibleSource* source_;  // non-owning: the widget is the source
    int index_;
};

// The interface of a widget that paints its elements: its own node, its painted children first,
// then its child widgets.
class PaintedAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The role given to the base class is the one at creation; role() below reads it again on each
    // call.
    PaintedAccessible(QWidget* widget, AccessibleSource* source)
        : QAccessibleWidget(widget, source->accessibleNode().role), source_(source) {}

    // Deletes every child interface this object registered, so the ids it handed out stop
    // resolving.
    ~PaintedAccessible() override {
        for (QAccessible::Id id : children_) QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::Role role() const override { return source_->accessibleNode().role; }
    QString text(QAccessible::Text kind) const override {
        const QString own = textOf(source_->accessibleNode(), kind);
        // An empty text from the node falls back to what QAccessibleWidget reports for the widget.
        return own.isEmpty() ? QAccessibleWidget::text(kind) : own;
    }
    QAccessible::State state() const override {
        // Starts from the widget's own state, such as visibility and focus, and lays the node's
        // flags over it.
        QAccessible::State state = QAccessibleWidget::state();
        applyNode(source_->accessibleNode(), state);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Checked on every cast, so the value interface appears and disappears with the node's
        // hasRange.
        if (type == QAccessible::ValueInterface && source_->accessibleNode().hasRange)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override {
        return source_->accessibleChildCount() + QAccessibleWidget::childCount();
    }
    // Painted children come first. With 4 painted children and 2 child widgets, index 5 maps to
    // child widget 1.
    QAccessibleInterface* child(int index) const override {
        const int painted = source_->accessibleChildCount();
        if (index < 0) return nullptr;
        if (index >= painted) return QAccessibleWidget::child(index - painted);
        // Creates every missing child up to index, so children_[i] is always the interface for
        // painted index i. Keeping the ids means the same interface comes back each time. The
        // vector is mutable because child() is const.
        while (int(children_.size()) <= index) {
            auto* made = new PaintedChild(widget(), source_, int(children_.size()));
            children_.push_back(QAccessible::registerAccessibleInterface(made));
        }
        return QAccessible::accessibleInterface(children_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int painted = source_->accessibleChildCount();
        // Also bounded by the current count, so entries made when the source had more children are
        // not matched.
        for (int i = 0; i < int(children_.size()) && i < painted; ++i)
            if (QAccessible::accessibleInterface(children_[i]) == child) return i;
        const int own = QAccessibleWidget::indexOfChild(child);
        // A child widget's index is shifted past the painted children; -1 stays -1.
        return own < 0 ? -1 : own + painted;
    }
    // Points are in screen coordinates, like rect(). Painted children are tried in index order and
    // the first containing the point wins, before any child widget. This creates interfaces
    // through child().
    QAccessibleInterface* childAt(int x, int y) const override {
        const int painted = source_->accessibleChildCount();
        for (int i = 0; i < painted; ++i) {
            QAccessibleInterface* item = child(i);
            if (item && item->rect().contains(x, y)) return item;
        }
        return QAccessibleWidget::childAt(x, y);
    }

    QStringList actionNames() const override {
        return source_->accessibleNode().actions + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Index -1 tells the source that the action is for the widget itself.
        if (source_->accessibleNode().actions.contains(action))
            source_->doAccessibleAction(-1, action);
        else
            QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return source_->accessibleNode().current; }
    // Writes are ignored; the value changes only through the source.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return source_->accessibleNode().maximum; }
    QVariant minimumValue() const override { return source_->accessibleNode().minimum; }
    QVariant minimumStepSize() const override { return source_->accessibleNode().step; }

private:
    AccessibleSource* source_;  // non-owning: the widget is the source
    mutable std::vector<QAccessible::Id> children_;
};

// AccessibleSource is not a QObject, so a dynamic_cast is needed to reach it from the object.
// Returning null leaves the object to the other factories.
QAccessibleInterface* paintedFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* source = dynamic_cast<AccessibleSource*>(object);
    if (!widget || !source) return nullptr;
    return new PaintedAccessible(widget, source);
}

}  // namespace

void installPaintedAccessibility() {
    // A function-local static initialiser runs once, however many components call this.
    static const bool installed = [] {
        QAccessible::installFactory(&paintedFactory);
        return true;
    }();
    (void)installed;
}

void notifyAccessible(QWidget* widget, QAccessible::Event event, int child) {
    // Nothing is sent while no assistive technology is listening.
    if (!widget || !QAccessible::isActive()) return;
    QAccessibleEvent update(widget, event);
    update.setChild(child);
    QAccessible::updateAccessibility(&update);
}

void notifyFocusedChild(QWidget* widget, int child) {
    // The zero timer runs after the current events, with the widget as context so it is dropped if
    // the widget is destroyed. The focus is tested when it fires, so nothing is told if the focus
    // has moved on by then.
    QTimer::singleShot(0, widget, [widget = QPointer<QWidget>(widget), child] {
        if (widget && widget->hasFocus()) notifyAccessible(widget, QAccessible::Focus, child);
    });
}

void notifyAccessibleState(QWidget* widget, const QAccessible::State& changed, int child) {
    if (!widget || !QAccessible::isActive()) return;
    // changed carries only the flags that changed, not the whole state.
    QAccessibleStateChangeEvent update(widget, changed);
    update.setChild(child);
    QAccessible::updateAccessibility(&update);
}

}  // namespace brindlecap
