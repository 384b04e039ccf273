/*
 * Connects the model's Accessibility and Announcer services to the desktop. Settings are read from
 * DesktopSettings, and announcements pass through Hotkey::spoken to whatever sink the panel sets.
 */
#include "look/desktop_services.h"

#include <QPointer>

#include "look/desktop_settings.h"
#include "model/app_model.h"
#include "model/hotkey.h"

namespace brindlecap {

bool DesktopAccessibility::reducesMotion() {
    return DesktopSettings::shared().reduceMotion();
}

bool DesktopAccessibility::increasesContrast() {
    return DesktopSettings::shared().increaseContrast();
}

const std::shared_ptr<DesktopAnnouncer>& DesktopAnnouncer::shared() {
    // Made once and shared, so the instance useDesktop hands the model is the one the panel gives
    // its sink.
    static const auto announcer = std::make_shared<DesktopAnnouncer>();
    return announcer;
}

// Until setSink is called, text is dropped.
void DesktopAnnouncer::announce(const QString& text) {
    // Read out by a voice, which says nothing for the key symbols of a shortcut.
    if (sink_) sink_(Hotkey::spoken(text));
}

void useDesktop(Services& services) {
    services.accessibility = std::make_shared<DesktopAccessibility>();
    services.announcer = DesktopAnnouncer::shared();
}

std::function<void(const QString&)> announcerOf(AppModel& model) {
    // The QPointer makes the callback do nothing once the model is destroyed.
    return [model = QPointer<AppModel>(&model)](const QString& text) {
        if (model) model->announce(text);
    };
}

}  // namespace brindlecap
