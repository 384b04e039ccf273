#pragma once

#include <QObject>
#include <QSizeF>
#include <optional>

namespace brindlecap {

// New values for some of the Anchor's fields; the others keep theirs.
struct AnchorUpdate {
    bool isNotch = false;
    std::optional<QSizeF> notch;
    std::optional<qreal> maxHeight;
    std::optional<qreal> iconOffset;

    bool operator==(const AnchorUpdate&) const = default;
};

// The notch geometry the panel's layout publishes and the island and setup page read. Each field
// notifies only when a new value differs from the stored one.
class Anchor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isNotch READ isNotch NOTIFY isNotchChanged)
    Q_PROPERTY(QSizeF notch READ notch NOTIFY notchChanged)
    Q_PROPERTY(qreal maxHeight READ maxHeight NOTIFY maxHeightChanged)
    Q_PROPERTY(qreal iconOffset READ iconOffset NOTIFY iconOffsetChanged)

public:
    explicit Anchor(QObject* parent = nullptr) : QObject(parent) {}

    // At the top centre of a screen, around a real or drawn notch; false: under the status item.
    bool isNotch() const { return isNotch_; }
    // The notch the closed island wraps around.
    QSizeF notch() const { return notch_; }
    // The greatest height the open panel may take.
    qreal maxHeight() const { return maxHeight_; }
    // Under the status item: the icon's centre minus the panel's centre, horizontally.
    qreal iconOffset() const { return iconOffset_; }

    void setIsNotch(bool value);
    void setNotch(const QSizeF& value);
    void setMaxHeight(qreal value);
    void setIconOffset(qreal value);
    void apply(const AnchorUpdate& update);

Q_SIGNALS:
    void isNotchChanged();
    void notchChanged();
    void maxHeightChanged();
    void iconOffsetChanged();

private:
    bool isNotch_ = false;
    QSizeF notch_{190, 32};
    qreal maxHeight_ = 800;
    qreal iconOffset_ = 0;
};

}  // namespace brindlecap
