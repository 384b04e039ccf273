/*
 * Setters for the Anchor's notch geometry, each storing a value and emitting its change signal
 * only when the value differs. apply sets several fields from an AnchorUpdate.
 */
#include "look/anchor.h"

namespace brindlecap {

void Anchor::setIsNotch(bool value) {
    if (isNotch_ == value) return;
    isNotch_ = value;
    Q_EMIT isNotchChanged();
}

void Anchor::setNotch(const QSizeF& value) {
    if (notch_ == value) return;
    notch_ = value;
    Q_EMIT notchChanged();
}

void Anchor::setMaxHeight(qreal value) {
    if (maxHeight_ == value) return;
    maxHeight_ = value;
    Q_EMIT maxHeightChanged();
}

void Anchor::setIconOffset(qreal value) {
    if (iconOffset_ == value) return;
    iconOffset_ = value;
    Q_EMIT iconOffsetChanged();
}

// isNotch is always applied, but the optional fields only when set. An update with only isNotch
// true leaves the size, height limit and offset unchanged.
void Anchor::apply(const AnchorUpdate& update) {
    setIsNotch(update.isNotch);
    if (update.notch) setNotch(*update.notch);
    if (update.maxHeight) setMaxHeight(*update.maxHeight);
    if (update.iconOffset) setIconOffset(*update.iconOffset);
}

}  // namespace brindlecap
