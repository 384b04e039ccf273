/*
 * Thin readers of the shared DesktopSettings for reduced motion and increased contrast, plus a
 * hook that repaints a widget on either change.
 */
#include "shell/look.h"

#include <QWidget>

#include "shell/desktop_settings.h"

namespace brindlecap {

bool still() {
    return DesktopSettings::shared().reduceMotion();
}

bool contrast() {
    return DesktopSettings::shared().increaseContrast();
}

void repaintOnLookChange(QWidget& widget) {
    auto& settings = DesktopSettings::shared();
    // The widget is the connection's context, so these connections end when it is destroyed.
    QObject::connect(&settings, &DesktopSettings::reduceMotionChanged, &widget,
                     [&widget] { widget.update(); });
    QObject::connect(&settings, &DesktopSettings::increaseContrastChanged, &widget,
                     [&widget] { widget.update(); });
}

}  // namespace brindlecap
