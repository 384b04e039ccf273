#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "look/accessible.h"

namespace brindlecap {

// Announcements for assistive technologies on the desktop: Qt has no announcement event, so the
// sentence becomes the new name of a live label that screen readers follow. The label is a 1 x 1
// transparent child of the window it is placed in and takes no input.
class LiveAnnouncer : public QWidget, public AccessibleSource {
    Q_OBJECT

public:
    explicit LiveAnnouncer(QWidget* parent);

    // Reads the sentence out; the same sentence again is read again.
    void announce(const QString& sentence);
    QString sentence() const { return sentence_; }

    // `announce` as a callback, for whoever only knows where sentences go: it does nothing once
    // the label is gone.
    std::function<void(const QString&)> sink();

    AccessibleNode accessibleNode() const override;

private:
    QString sentence_;
};

}  // namespace brindlecap
