#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pages/list_stack.h"

class QPropertyAnimation;

namespace brindlecap {

// Where one entry of a list goes: its id, how it sits in the column and, for an entry the list
// has made (see LineList::Maker), its height.
struct ListSlot {
    std::string id;
    double indent = 0;
    double lift = 0;
    bool isLine = true;
    double height = 0;  // 0: the height its widget wants
};

// A page's list: a column of heads and lines, 20 in from each side with 4 between entries.
// Widgets handed over with `add` are kept by id across updates, so hover, focus and the scroll
// position survive results arriving one after another. With a maker, the list makes the widgets
// of the other entries itself, only while they lie near the part its viewport shows, and lets
// them go when they leave it: a list of any length costs what is shown. Each widget is placed
// from the column's geometry, and the keyboard goes through them in the column's order.
class LineList : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 4;
    static constexpr double side = 20;

    // Makes the widget of the entry at `index` of the order (parentless); null when the page
    // cannot tell yet (it arranges the list again before it shows).
    using Maker = std::function<QWidget*(std::size_t index)>;

    explicit LineList(QWidget* parent = nullptr);

    void setMaker(Maker make);
    // The scroll area's viewport the list is seen through (an ancestor); without one, the whole
    // list counts as shown.
    void setViewport(QWidget* viewport);
    // What the Tab key reaches after the list's last line (the page's buttons under it).
    void setFollowers(std::vector<QPointer<QWidget>> followers) {
        followers_ = std::move(followers);
    }

    // The widget kept or made for `id`, if there is one now.
    QWidget* find(const std::string& id) const;
    template <class W>
    W* findAs(const std::string& id) const {
        return qobject_cast<W*>(find(id));
    }
    // Keeps `widget` under `id` from now on (taking it as a child); a widget already kept there
    // goes.
    void add(const std::string& id, QWidget* widget);
    // Shows these entries, in this order; the widgets of every other id go at once. Entries that
    // come after the first arrangement fade in; those that go while shown fade out. Without a
    // maker, entries with no kept widget are left out.
    void arrange(std::vector<ListSlot> order);
    // Makes the entries that came near the shown part and lets made ones that left it go (after a
    // scroll).
    void reveal();
    // The widgets the list has made and still holds, with their index in the order.
    std::vector<std::pair<std::size_t, QWidget*>> made() const;

    // The frames of the lines, in the list's coordinates.
    LineFrames frames() const;
    // The line under `p` (see hitLine), found without going through them all.
    std::optional<std::string> lineAt(ListPoint p) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A press between the lines is the list's: the sweep watches it, nothing above needs it.
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Held {
        QPointer<QWidget> widget;
        bool isMade = false;
    };

    const Stack& stacked(int width) const;
    std::pair<double, double> shownRange() const;
    // Makes, drops and places the widgets for what is shown now. Made entries whose ids are not in
    // `previous` (the order before, when given) are new to the list and fade in.
    void place(const std::unordered_map<std::string, std::size_t>* previous = nullptr);
    bool mayDrop(const QWidget& widget) const;
    void chainFocus(const std::vector<std::pair<std::size_t, QWidget*>>& shown);
    void drop(std::map<std::string, Held>::iterator it, bool fades);
    QPropertyAnimation* fade(QWidget* widget, double from, double to);
    void fadeIn(QWidget* widget);
    void fadeOut(QWidget& widget);

    Maker make_;
    QPointer<QWidget> viewport_;
    std::vector<QPointer<QWidget>> followers_;
    std::map<std::string, Held> widgets_;
    std::vector<ListSlot> order_;
    std::unordered_map<std::string, std::size_t> index_;  // of each id in the order
    mutable std::optional<std::pair<int, Stack>> stack_;  // for one width
    bool hasArranged_ = false;
    bool arranging_ = false;  // taking away the lines that go: nothing is placed meanwhile
};

}  // namespace brindlecap
