#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

#include "look/accessible.h"

class QTimer;

namespace brindlecap {

// Announcements for assistive technologies on the desktop. Qt 6.4 has no announcement event, and
// a screen reader (Orca) reads out no change of a label's name, nor a name or description change
// of an element without the focus (the toolkit sends those without their text); what it does read
// on its own is a notification that shows. So the announcer is a status bar holding notifications:
// each sentence becomes the name of the next one, which shows. Inside a status bar a notification
// is read alone, without the word "notification". Each keeps its sentence until its turn comes
// round again, so that a reader asking for it late still reads it. The status bar is a 1 x 1
// transparent child of the window it is placed in and takes no input.
class LiveAnnouncer : public QWidget, public AccessibleSource {
    Q_OBJECT

public:
    explicit LiveAnnouncer(QWidget* parent);

    // Reads the sentence out once the current turn of the event loop and the next are over, so
    // that it comes after the focus moves the same change makes (a reader cuts short what it was
    // saying for what comes last). The same sentence again is read again.
    void announce(const QString& sentence);
    // The sentence last shown.
    QString sentence() const { return sentences_[last_]; }

    // Keeps the sentences back until `release`, or for `limitMs` at most: the window is about to
    // take the keyboard, which the reader tells first. Those kept are then read as one, in order.
    void hold(int limitMs);
    void release();
    bool isHolding() const;

    // `announce` as a callback, for whoever only knows where sentences go: it does nothing once
    // the announcer is gone.
    std::function<void(const QString&)> sink();

    AccessibleNode accessibleNode() const override;
    int accessibleChildCount() const override { return int(sentences_.size()); }
    AccessibleNode accessibleChild(int index) const override;

Q_SIGNALS:
    // The sentence was shown to assistive technologies.
    void shown(const QString& sentence);

private:
    void show(const QString& sentence);

    std::array<QString, 4> sentences_;
    std::size_t last_ = 0;
    QStringList held_;
    QTimer* holding_;
};

}  // namespace brindlecap
