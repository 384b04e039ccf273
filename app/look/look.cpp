/*
 * Small helpers shared by the look's widgets: the two desktop settings (read afresh on each call),
 * repaints when they change, an opacity effect, tooltips for painted parts and clicks on painted
 * parts.
 */
#include "look/look.h"

#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "look/desktop_settings.h"

namespace brindlecap {

bool still() {
    return DesktopSettings::shared().reduceMotion();
}

bool contrast() {
    return DesktopSettings::shared().increaseContrast();
}

void repaintOnLookChange(QWidget& widget) {
    auto& settings = DesktopSettings::shared();
    // The widget is the connection's context, so both connections end when it is destroyed.
    QObject::connect(&settings, &DesktopSettings::reduceMotionChanged, &widget,
                     [&widget] { widget.update(); });
    QObject::connect(&settings, &DesktopSettings::increaseContrastChanged, &widget,
                     [&widget] { widget.update(); });
}

void setOpacity(QWidget& widget, qreal opacity) {
    if (opacity >= 1) {
        widget.setGraphicsEffect(nullptr);
        return;
    }
    // An opacity effect already installed is reused; any other effect is replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp<qreal>(opacity, 0, 1));
}

bool answerTip(QWidget& widget, QEvent* event, const std::function<RegionTip(QPoint)>& tipAt) {
    if (event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const RegionTip tip = tipAt(help->pos());
    if (tip.text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip.text, &widget, tip.region);
    return true;
}

void PartClick::press(const QMouseEvent& event, int part) {
    pressed_ = event.button() == Qt::LeftButton ? part : -1;
}

int PartClick::release(const QMouseEvent& event, int part) {
    // Clearing the press here makes each press count for one release at most. For example, a press
    // on part 2 released on part 3 yields -1.
    const int pressed = std::exchange(pressed_, -1);
    return event.button() == Qt::LeftButton && part >= 0 && part == pressed ? part : -1;
}

}  // namespace brindlecap
