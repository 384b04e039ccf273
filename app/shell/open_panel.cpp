/*
 * Lays out the open island's rows and keeps its children in place. `layoutOpen` is pure; OpenPanel
 * stores the notch and header parameters and recomputes the layout from its own height on each
 * `setFrame`, resize and paint. It places the tabs, header and page area in a column of
 * `IslandMetrics::openWidth`, centred through `left()`, and paints the brand mark in the top row.
 */
#include "shell/open_panel.h"

#include <QPainter>
#include <algorithm>

#include "look/brand.h"
#include "shell/head_view.h"
#include "shell/island_geometry.h"
#include "shell/page_area.h"
#include "shell/tabs.h"

namespace brindlecap {

namespace {
constexpr qreal kMark = 16, kMarkLeading = 20, kBottom = 20;
}

OpenLayout layoutOpen(qreal islandHeight, bool isNotch, qreal notchHeight, bool headHasNumber) {
    const qreal width = IslandMetrics::openWidth;
    OpenLayout layout;
    // Centres the 16-square mark in the notch row, 20 from the left; a notch 32 tall puts it at y
    // 8. Otherwise the mark stays a null rectangle, which `paintEvent` skips.
    if (isNotch) layout.mark = QRectF(kMarkLeading, (notchHeight - kMark) / 2, kMark, kMark);
    layout.tabs =
        QRectF(0, IslandMetrics::tabsTop(isNotch, notchHeight), width, TabsLayout::height);
    layout.head = QRectF(0, layout.tabs.bottom(), width, IslandMetrics::headHeight(headHasNumber));
    // The page keeps the height the island was sized for, wherever the tabs sit.
    const qreal above =
        IslandMetrics::top(isNotch, notchHeight) + layout.tabs.height() + layout.head.height();
    // Clamped at 0, so an island too short for the rows above gives an empty page instead of a
    // negative height.
    layout.page =
        QRectF(0, layout.head.bottom(), width, std::max<qreal>(0, islandHeight - above - kBottom));
    return layout;
}

OpenPanel::OpenPanel(const IslandPages& pages, QWidget* parent)
    : QWidget(parent),
      tabs_(new Tabs(this)),
      head_(new HeadView(this)),
      pages_(new PageArea(pages, this)) {}

void OpenPanel::setFrame(bool isNotch, qreal notchHeight, bool headHasNumber) {
    // An unchanged frame skips both the re-placing and the repaint.
    if (isNotch == isNotch_ && notchHeight == notchHeight_ && headHasNumber == headHasNumber_)
        return;
    isNotch_ = isNotch;
    notchHeight_ = notchHeight;
    headHasNumber_ = headHasNumber;
    place();
    update();
}

OpenLayout OpenPanel::currentLayout() const {
    return layoutOpen(height(), isNotch_, notchHeight_, headHasNumber_);
}

// Negative when the panel is narrower than the column, which then overhangs both sides equally.
qreal OpenPanel::left() const {
    return (width() - IslandMetrics::openWidth) / 2;
}

void OpenPanel::paintEvent(QPaintEvent*) {
    const OpenLayout layout = currentLayout();
    if (layout.mark.isEmpty()) return;
    QPainter painter(this);
    Brand::paintMark(painter, layout.mark.translated(left(), 0));
}

void OpenPanel::resizeEvent(QResizeEvent*) {
    place();
}

void OpenPanel::place() {
    const OpenLayout layout = currentLayout();
    const qreal x = left();
    tabs_->setGeometry(layout.tabs.translated(x, 0).toRect());
    head_->setGeometry(layout.head.translated(x, 0).toRect());
    // The page area is stretched by `PageArea::overreach` above and below, so its top sits that
    // far above the header's bottom.
    pages_->setGeometry(layout.page.translated(x, 0).toRect().adjusted(0, -PageArea::overreach, 0,
                                                                       PageArea::overreach));
}

}  // namespace brindlecap
