#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "look/accessible.h"

class QPainter;

namespace brindlecap {

// Where a section head's parts go: a 20-high row with 24 of space above (none for the first
// section) and 8 below; the title on the left, the trailing view on the right, centred on the row.
// `clickOutset` is how far the trailing view reaches above and below what it draws only to take
// clicks (a link's); that part never moves the row.
struct SectionHeadLayout {
    QRectF row;
    QRectF title;
    QRectF trailing;
    qreal height = 0;
};
SectionHeadLayout layoutSectionHead(qreal width, bool isFirst, const QSizeF& trailing,
                                    qreal clickOutset = 0);

void paintSectionHead(QPainter& painter, const SectionHeadLayout& layout, const QString& title);

// A section's title in the section font with an optional trailing widget; read out as a heading.
class SectionHead : public QWidget, public AccessibleSource {
    Q_OBJECT

public:
    // Takes the trailing widget (may be null) as its child.
    SectionHead(const QString& title, bool isFirst = false, const QString& tip = {},
                QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // A first head has no space above it; one under something that comes and goes (a problem
    // line over the first section) changes with it.
    void setFirst(bool isFirst);
    QWidget* trailing() const { return trailing_; }

    SectionHeadLayout currentLayout() const;
    QSize sizeHint() const override;
    AccessibleNode accessibleNode() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailing();
    QSizeF trailingSize() const;
    qreal trailingOutset() const;

    QString title_;
    bool isFirst_;
    QString tip_;
    QPointer<QWidget> trailing_;
};

}  // namespace brindlecap
