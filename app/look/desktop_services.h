#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "model/services.h"

namespace brindlecap {

class AppModel;

// The model's accessibility settings, from the desktop's (DesktopSettings).
class DesktopAccessibility final : public Accessibility {
public:
    bool reducesMotion() override;
    bool increasesContrast() override;
};

// The model's announcements, read out by the panel's announcer once the panel gives its sink;
// nothing is read out before.
class DesktopAnnouncer final : public Announcer {
public:
    // The process's one announcer: the model's, and the panel's to connect.
    static const std::shared_ptr<DesktopAnnouncer>& shared();

    void setSink(std::function<void(const QString&)> sink) { sink_ = std::move(sink); }
    void announce(const QString& text) override;

private:
    std::function<void(const QString&)> sink_;
};

// Gives the services the shell's desktop pieces: the accessibility settings and the announcer.
void useDesktop(Services& services);

// Where a component's sentences go to be read out: the model's announcements.
std::function<void(const QString&)> announcerOf(AppModel& model);

}  // namespace brindlecap
