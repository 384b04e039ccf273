#include "look/announcer.h"

#include <QPointer>

namespace brindlecap {

LiveAnnouncer::LiveAnnouncer(QWidget* parent) : QWidget(parent) {
    installPaintedAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
}

void LiveAnnouncer::announce(const QString& sentence) {
    if (sentence == sentence_) {
        // A name that does not change is not read; clear it first.
        sentence_.clear();
        notifyAccessible(this, QAccessible::NameChanged);
    }
    sentence_ = sentence;
    notifyAccessible(this, QAccessible::NameChanged);
}

std::function<void(const QString&)> LiveAnnouncer::sink() {
    return [label = QPointer<LiveAnnouncer>(this)](const QString& sentence) {
        if (label) label->announce(sentence);
    };
}

AccessibleNode LiveAnnouncer::accessibleNode() const {
    return AccessibleNode::text(sentence_);
}

}  // namespace brindlecap
