/*
 * Turns right clicks on one widget into a single action. The filter is a child of that widget, so
 * it lives exactly as long as the widget. A right press runs the action. Right double clicks,
 * right releases and context-menu events are kept from the widget. Only a context menu asked for
 * by the keyboard also runs the action.
 */
#include "shell/right_click.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWidget>

namespace brindlecap {

RightClick::RightClick(QWidget* target, std::function<void()> action)
    : QObject(target), action_(std::move(action)) {
    target->installEventFilter(this);
}

bool RightClick::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Other buttons go on to the widget untouched.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) break;
            // A double click is used up without the action, so a quick second right click does not
            // run it twice.
            if (action_ && event->type() == QEvent::MouseButtonPress) action_();
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
            break;
        case QEvent::ContextMenu:
            // A mouse's has been answered at the press; the keyboard's menu key asks now.
            if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse &&
                action_)
                action_();
            return true;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brindlecap
