/*
 * Turns page makers into the pages the open island shows. pageKind maps a model tab to a page
 * kind; IslandPages::make asks the kind's maker for content, falls back to a fixed-height
 * placeholder and wraps the result by kind. ScrolledPage puts padded content in a FittedScroll
 * with no height cap until setRoom gives one, reports the fitted layout height to the island and
 * lays the scroll out at its taller drawn height, which is why it overreaches by the inset.
 */
#include "look/island_page.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include "look/fitted_scroll.h"

namespace brindlecap {

namespace {

constexpr int kPadding = 20;

// Its content padded on each side (the setup page, and whatever page comes as a plain widget).
class PaddedPage : public IslandPage {
public:
    PaddedPage(QWidget* content, int padding) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(padding, 0, padding, 0);
        column->setSpacing(0);
        column->addWidget(content);
    }
};

// A plain padded widget, used as content inside a scroll, where PaddedPage is itself a page.
QWidget* padded(QWidget* content, int padding) {
    auto* frame = new QWidget;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(padding, 0, padding, 0);
    column->setSpacing(0);
    column->addWidget(content);
    return frame;
}

}  // namespace

PageKind pageKind(AppModel::Tab tab) {
    switch (tab) {
        case AppModel::Tab::disk:
            return PageKind::disk;
        case AppModel::Tab::running:
            return PageKind::running;
        case AppModel::Tab::usage:
            return PageKind::usage;
        case AppModel::Tab::settings:
            return PageKind::settings;
    }
    // Reached only for a value outside the enum's named tabs.
    return PageKind::disk;
}

PlaceholderPage::PlaceholderPage(int height, QWidget* parent)
    : IslandPage(parent), height_(height) {
    // Takes any width the island offers, but exactly its size hint's height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ScrolledPage::ScrolledPage(QWidget* content, int padding, QWidget* parent)
    : IslandPage(parent), scroll_(new FittedScroll(QWIDGETSIZE_MAX, this)) {
    scroll_->setContent(padded(content, padding));
}

void ScrolledPage::setRoom(int room) {
    scroll_->setMaxHeight(room);
    updateGeometry();
}

int ScrolledPage::heightForWidth(int width) const {
    // The layout height is the drawn height less both insets: content 100 under room 300 gives
    // drawn min(108, 300) = 108 and layout 100.
    return int(scroll_->geometryFor(width).layout);
}

QSize ScrolledPage::sizeHint() const {
    const int width = scroll_->sizeHint().width();
    return QSize(width, heightForWidth(width));
}

int ScrolledPage::overreach() const {
    return int(FittedScrollGeometry::inset);
}

void ScrolledPage::resizeEvent(QResizeEvent* event) {
    // The scroll area reaches its inset beyond the page's room above and below.
    const auto geometry = scroll_->geometryFor(event->size().width());
    // The scroll is drawn taller than the page by twice the inset; the island offsets the page by
    // overreach so that the extra falls outside the room.
    scroll_->setGeometry(0, 0, event->size().width(), int(geometry.drawn));
}

IslandPage* IslandPages::make(PageKind kind) const {
    const auto entry = makers_.find(kind);
    const bool made = entry != makers_.end() && entry->second.make;
    QWidget* content = made ? entry->second.make() : nullptr;
    // Padding is dropped only when a maker exists and keeps its own margins; placeholders always
    // get the island's 20.
    const int padding = made && entry->second.margins == Margins::own ? 0 : kPadding;
    // Also reached when a maker exists but returns null.
    if (!content) content = new PlaceholderPage(placeholderHeight(kind));
    switch (kind) {
        case PageKind::setup:
            // A content that already is an IslandPage, placeholders included, is used as it is and
            // gets no padding.
            if (auto* page = qobject_cast<IslandPage*>(content)) return page;
            return new PaddedPage(content, padding);
        case PageKind::usage:
        case PageKind::settings:
            return new ScrolledPage(content, padding);
        case PageKind::disk:
        case PageKind::running:
            if (auto* page = qobject_cast<IslandPage*>(content)) return page;
            // Disk and Running plain widgets are wrapped with no padding, whatever their margins
            // setting.
            return new PaddedPage(content, 0);
    }
    return new PaddedPage(content, 0);
}

int IslandPages::placeholderHeight(PageKind kind) {
    switch (kind) {
        case PageKind::setup:
            return 320;
        case PageKind::disk:
            return 260;
        case PageKind::running:
            return 200;
        case PageKind::usage:
            return 300;
        case PageKind::settings:
            return 380;
    }
    return 200;
}

}  // namespace brindlecap
