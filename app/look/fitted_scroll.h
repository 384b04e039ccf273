#pragma once

#include <QLayout>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QScrollArea;

namespace brindlecap {

// A layout of one child: as wide as offered, as tall as the child wants at that width but never
// taller than `maxHeight`; the child sits at the top-left corner.
class Fitted : public QLayout {
public:
    explicit Fitted(int maxHeight, QWidget* parent = nullptr);
    ~Fitted() override;

    int maxHeight() const { return maxHeight_; }
    void setMaxHeight(int maxHeight);

    void addItem(QLayoutItem* item) override;  // replaces the child
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return item_ ? 1 : 0; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int childHeight(int width) const;

    int maxHeight_;
    QLayoutItem* item_ = nullptr;
};

// What a fitted scroll takes: its visible area is the content plus 4 above and below, up to
// `maxHeight`; in the surrounding layout it counts 8 less, reaching 4 beyond its room at the top
// and at the bottom.
struct FittedScrollGeometry {
    static constexpr qreal inset = 4;
    static constexpr qreal fade = 24;

    qreal drawn = 0;   // the visible scroll area's height
    qreal layout = 0;  // the room it takes
    bool scrolls = false;
};
FittedScrollGeometry fitScroll(qreal contentHeight, qreal maxHeight);
// Whether more than the bottom inset of the content lies below the visible part.
bool hasMoreBelow(qreal contentHeight, qreal scrolled, qreal visibleHeight);

// Content in a vertical scroll area without scroll bars whose height follows the content up to
// `maxHeight`; while more content lies below, the bottom 24 of the visible area fades out. The
// widget is as tall as the visible area: a host that lines the content up with its neighbours
// places it FittedScrollGeometry::inset higher and gives it 8 more than its room.
class FittedScroll : public QWidget {
    Q_OBJECT

public:
    explicit FittedScroll(int maxHeight, QWidget* parent = nullptr);

    // Takes the content as its child; the content never shrinks below the height it wants.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setMaxHeight(int maxHeight);

    bool hasMore() const { return hasMore_; }
    FittedScrollGeometry geometryFor(int width) const;
    QScrollArea* area() const { return area_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followScroll();
    void fitContent();

    Fitted* fitted_;
    QScrollArea* area_;
    QPointer<QWidget> content_;
    QGraphicsOpacityEffect* fade_;
    bool hasMore_ = false;
};

}  // namespace brindlecap
