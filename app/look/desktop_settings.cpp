/*
 * Holds the reduce-motion and increase-contrast flags. The shared instance is made once, never
 * deleted, and wired by followDesktop to environment overrides or to GNOME settings whose change
 * callbacks call the setters.
 */
#include "look/desktop_settings.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "look/gnome_settings.h"

namespace brindlecap {

namespace {

// "1", "true", "yes" or "on" is on; any other value set is off; unset is no override.
std::optional<bool> overrideFrom(const char* name) {
    // Matching is exact and case-sensitive: "TRUE" or an empty value set counts as off.
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    for (const char* on : {"1", "true", "yes", "on"})
        if (std::strcmp(value, on) == 0) return true;
    return false;
}

}  // namespace

DesktopSettings::DesktopSettings(QObject* parent) : QObject(parent) {}

DesktopSettings& DesktopSettings::shared() {
    static DesktopSettings* settings = [] {
        // Lives as long as the process: widgets may ask for it until the very end.
        auto* made = new DesktopSettings;
        // Runs before the instance is handed out, so the first reader already sees the desktop's
        // values.
        followDesktop(*made);
        return made;
    }();
    return *settings;
}

void DesktopSettings::setReduceMotion(bool on) {
    if (reduceMotion_ == on) return;
    reduceMotion_ = on;
    Q_EMIT reduceMotionChanged(on);
}

void DesktopSettings::setIncreaseContrast(bool on) {
    if (increaseContrast_ == on) return;
    increaseContrast_ = on;
    Q_EMIT increaseContrastChanged(on);
}

void followDesktop(DesktopSettings& settings) {
    if (const auto motion = overrideFrom("BRINDLECAP_REDUCE_MOTION")) {
        settings.setReduceMotion(*motion);
    } else {
        // Parented to settings, which keeps the setting alive as long as the reference its
        // callback captures.
        auto* animations = new GnomeSetting(
            QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
            [&settings](bool on) { settings.setReduceMotion(!on); }, &settings);
        // An unavailable setting leaves motion unreduced, because animations are then taken as on.
        settings.setReduceMotion(animations->isAvailable() && !animations->value());
    }
    if (const auto contrast = overrideFrom("BRINDLECAP_INCREASE_CONTRAST")) {
        settings.setIncreaseContrast(*contrast);
    } else {
        auto* highContrast = new GnomeSetting(
            QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"),
            [&settings](bool on) { settings.setIncreaseContrast(on); }, &settings);
        // Unlike animations, high-contrast maps straight across without inversion.
        settings.setIncreaseContrast(highContrast->value());
    }
}

}  // namespace brindlecap
