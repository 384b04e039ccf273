#pragma once

#include <QWidget>

#include "look/island_page.h"

namespace brindlecap {

class HeadView;
class PageArea;
class Tabs;

// Where the open panel's rows go in an island 440 wide: the top row (at the notch the mark, as
// tall as the notch), the tab bar at `tabsTop`, the header, then the page area as tall as the
// island's size gives it (down to 20 above the island's bottom at the notch, 14 under the status
// item).
struct OpenLayout {
    QRectF mark;  // empty under the status item
    QRectF tabs;
    QRectF head;
    QRectF page;
};
OpenLayout layoutOpen(qreal islandHeight, bool isNotch, qreal notchHeight, bool headHasNumber);

// The open panel's content: the top row, `Tabs`, `HeadView` and the page area, 440 wide and
// centred in the panel's own width, which follows the island's as it grows and shrinks.
class OpenPanel : public QWidget {
    Q_OBJECT

public:
    OpenPanel(const IslandPages& pages, QWidget* parent = nullptr);

    Tabs* tabs() const { return tabs_; }
    HeadView* head() const { return head_; }
    PageArea* pages() const { return pages_; }

    void setFrame(bool isNotch, qreal notchHeight, bool headHasNumber);
    OpenLayout currentLayout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    qreal left() const;

    Tabs* tabs_;
    HeadView* head_;
    PageArea* pages_;
    bool isNotch_ = true;
    qreal notchHeight_ = 32;
    bool headHasNumber_ = false;
};

}  // namespace brindlecap
