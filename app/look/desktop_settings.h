#pragma once

#include <QObject>

namespace brindlecap {

// The desktop's accessibility settings that change the look: reduced motion drops every
// animation and press scale, increased contrast adds outlines and stronger fills.
class DesktopSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool increaseContrast READ increaseContrast WRITE setIncreaseContrast NOTIFY
                   increaseContrastChanged)

public:
    explicit DesktopSettings(QObject* parent = nullptr);

    // The process's settings: made on first use on the GUI thread and kept in step with the
    // desktop (followDesktop) for the life of the process.
    static DesktopSettings& shared();

    bool reduceMotion() const { return reduceMotion_; }
    bool increaseContrast() const { return increaseContrast_; }
    // Setting an equal value is silent.
    void setReduceMotion(bool on);
    void setIncreaseContrast(bool on);

Q_SIGNALS:
    void reduceMotionChanged(bool on);
    void increaseContrastChanged(bool on);

private:
    bool reduceMotion_ = false;
    bool increaseContrast_ = false;
};

// Keeps `settings` in step with the desktop. BRINDLECAP_REDUCE_MOTION and
// BRINDLECAP_INCREASE_CONTRAST ("1" on, "0" off) win where set; otherwise GNOME's
// enable-animations and high-contrast settings, followed as they change; where those are not
// installed, off.
void followDesktop(DesktopSettings& settings);

}  // namespace brindlecap
