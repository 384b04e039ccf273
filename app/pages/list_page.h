#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "look/island_page.h"
#include "pages/footer.h"
#include "pages/line_list.h"

namespace brindlecap {

class FittedScroll;
class LinkButton;
class SectionHead;

// A page of ticked lines over a footer (Disk, Running): the list scrolls inside itself, up to the
// page's room less the footer's, never under 120; with nothing listed the page is the footer
// alone. The model's hint line shows a line's detail while the user points at it or focuses it,
// else what the model says of its work. The pointer leaving the page takes a detail with it; a
// sentence of the model stays until the user does something new on the page, and the page going
// clears either. Hovers and focus changes that the list's own changes cause are not the user's.
class ListPage : public IslandPage {
    Q_OBJECT

public:
    static constexpr int footerRoom = 110;
    static constexpr int minimumList = 120;
    static constexpr int spacing = 16;  // between the list and the footer
    static constexpr int side = 20;     // the footer's space left and right

    void setRoom(int room) override;
    int overreach() const override;
    int listHeightLimit() const;

    LineList* list() const { return list_; }
    FittedScroll* scroll() const { return scroll_; }
    PageFooter* footer() const { return footer_; }
    bool showsList() const { return showsList_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    explicit ListPage(QWidget* parent = nullptr);

    // Shows the list's entries (no list at all when there are none).
    void present(std::vector<ListSlot> order);
    void showFooter(const FooterState& footer);
    // The section head kept under `id`, made anew when it is first or not anymore; `link` gives
    // its trailing link's title and action (none: no link).
    SectionHead* head(const std::string& id, const QString& title, bool isFirst, const QString& tip,
                      const std::optional<QString>& link, std::function<void()> action);

    // The page's hint line in the model.
    virtual std::optional<QString> hint() const = 0;
    virtual void setHint(std::optional<QString> text) = 0;
    // The model is at work (a stop, a removal) and its hint follows that work.
    virtual bool isWorking() const = 0;

    // Where the page's sentences are read out (the model's announcer). The hint the model leaves
    // when its work ends (a stop's or a removal's outcome) is read out while the page shows.
    void setAnnouncer(std::function<void(const QString&)> announcer) {
        announcer_ = std::move(announcer);
    }
    void announce(const QString& sentence) const;

    // Puts a line's detail in the hint, for the user's hover, focus or click.
    void explain(const QString& detail);
    // Whether a hover or a focus change comes from the user now, not from the page changing
    // under a still pointer or taking the focus from a line that goes.
    bool isUsers() const { return changing_ == 0; }
    // The user did something new that brings no detail (ticked a group, scrolled): a sentence the
    // model left when its work ended gives way to the resting one.
    void moveOn();

    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    class Changing;

    std::map<std::string, bool> headsFirst_;  // whether each kept head was made as the first
    std::optional<QString> explained_;        // the detail the page last put in the hint
    std::function<void(const QString&)> announcer_;
    bool wasWorking_ = false;
    int changing_ = 0;                        // the page is changing its list or footer
    int room_ = 100000;
    bool showsList_ = false;
    FittedScroll* scroll_;  // non-owning: children
    LineList* list_;
    PageFooter* footer_;
};

}  // namespace brindlecap
