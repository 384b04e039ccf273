#include "pages/list_page.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "look/fitted_scroll.h"
#include "look/fonts.h"
#include "look/link_button.h"
#include "look/section_head.h"

namespace brindlecap {

// Marks what the page does to its own widgets: focus moves and hovers it causes are not the user's.
class ListPage::Changing {
public:
    explicit Changing(ListPage& page) : page_(page) { ++page_.changing_; }
    ~Changing() { --page_.changing_; }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;

private:
    ListPage& page_;
};

ListPage::ListPage(QWidget* parent)
    : IslandPage(parent),
      scroll_(new FittedScroll(minimumList, this)),
      list_(new LineList),
      footer_(new PageFooter(this)) {
    scroll_->setContent(list_);
    scroll_->setMaxHeight(listHeightLimit());
    // Top to bottom: the lines, then the buttons under them.
    list_->setFollowers({footer_->cancelButton(), footer_->mainButton()});
    // The list makes what comes into view as it scrolls.
    list_->setViewport(scroll_->area()->viewport());
    connect(scroll_->area()->verticalScrollBar(), &QScrollBar::valueChanged, list_,
            &LineList::reveal);
    // Only the user's scrolls trigger actions; a list getting shorter moves the bar without.
    connect(scroll_->area()->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &ListPage::moveOn);
    scroll_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ListPage::setRoom(int room) {
    if (room == room_) return;
    room_ = room;
    scroll_->setMaxHeight(listHeightLimit());
    updateGeometry();
    place();
}

int ListPage::overreach() const {
    return int(FittedScrollGeometry::inset);
}

int ListPage::listHeightLimit() const {
    return std::max(room_ - footerRoom, minimumList);
}

void ListPage::present(std::vector<ListSlot> order) {
    const Changing changing(*this);
    showsList_ = !order.empty();
    list_->arrange(std::move(order));
    scroll_->setVisible(showsList_);
    updateGeometry();
    place();
}

void ListPage::showFooter(const FooterState& footer) {
    // The work's outcome, which the keyboard's user would not hear otherwise: the button they
    // pressed keeps the focus meanwhile.
    const bool working = isWorking();
    if (wasWorking_ && !working && isVisible()) announce(footer.text);
    wasWorking_ = working;
    if (footer == footer_->state()) return;
    const Changing changing(*this);  // a disabled button hands its focus on
    const int inner = std::max(0, width() - 2 * side);
    const int height = footer_->heightForWidth(inner);
    footer_->setState(footer);
    if (footer_->heightForWidth(inner) == height) return;
    updateGeometry();
    place();
}

SectionHead* ListPage::head(const std::string& id, const QString& title, bool isFirst,
                            const QString& tip, const std::optional<QString>& link,
                            std::function<void()> action) {
    auto* head = list_->findAs<SectionHead>(id);
    const auto made = headsFirst_.find(id);
    if (!head || made == headsFirst_.end() || made->second != isFirst) {
        LinkButton* trailing = nullptr;
        if (link) trailing = new LinkButton(*link, std::nullopt, Font::section(), std::move(action));
        head = new SectionHead(title, isFirst, tip, trailing);
        head->hide();
        list_->add(id, head);
        headsFirst_[id] = isFirst;
    }
    if (auto* trailing = qobject_cast<LinkButton*>(head->trailing()); trailing && link)
        trailing->setTitle(*link);
    return head;
}

QSize ListPage::sizeHint() const {
    return QSize(480, heightForWidth(480));
}

int ListPage::heightForWidth(int width) const {
    int height = footer_->heightForWidth(std::max(0, width - 2 * side));
    if (showsList_) height += int(scroll_->geometryFor(width).layout) + spacing;
    return height;
}

void ListPage::place() {
    const Changing changing(*this);  // lines made for a new room may show under the pointer
    // The page's room starts `overreach` below its top: the scroll reaches that far beyond the
    // list's room above and below.
    int y = overreach();
    if (showsList_) {
        const FittedScrollGeometry geometry = scroll_->geometryFor(width());
        scroll_->setGeometry(0, y - int(FittedScrollGeometry::inset), width(), int(geometry.drawn));
        y += int(geometry.layout) + spacing;
    }
    const int inner = std::max(0, width() - 2 * side);
    footer_->setGeometry(side, y, inner, footer_->heightForWidth(inner));
}

void ListPage::announce(const QString& sentence) const {
    if (announcer_ && !sentence.isEmpty()) announcer_(sentence);
}

void ListPage::explain(const QString& detail) {
    explained_ = detail;
    setHint(detail);
}

void ListPage::moveOn() {
    const auto shown = hint();
    if (shown && shown != explained_ && !isWorking()) setHint(std::nullopt);
}

void ListPage::leaveEvent(QEvent* event) {
    IslandPage::leaveEvent(event);
    // A leave may come long after the list shrank from under a pointer that never moved: only the
    // detail the user pointed at goes.
    const auto shown = hint();
    if (shown && shown == explained_) setHint(std::nullopt);
}

void ListPage::hideEvent(QHideEvent* event) {
    IslandPage::hideEvent(event);
    explained_.reset();
    setHint(std::nullopt);
}

void ListPage::resizeEvent(QResizeEvent*) {
    place();
}

}  // namespace brindlecap
