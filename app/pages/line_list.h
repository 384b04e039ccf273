#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "pages/list_stack.h"

class QPropertyAnimation;

namespace brindlecap {

// Where one widget of a list goes: its id, and how it sits in the column.
struct ListSlot {
    std::string id;
    double indent = 0;
    double lift = 0;
    bool isLine = true;
};

// A page's list: a column of heads and lines, 20 in from each side with 4 between entries. The
// widgets are kept by id across updates, so hover, focus and the scroll position survive results
// arriving one after another; each is placed from the column's geometry.
class LineList : public QWidget {
    Q_OBJECT

public:
    static constexpr double spacing = 4;
    static constexpr double side = 20;

    explicit LineList(QWidget* parent = nullptr);

    // The widget kept under `id`, if any.
    QWidget* find(const std::string& id) const;
    template <class W>
    W* findAs(const std::string& id) const {
        return qobject_cast<W*>(find(id));
    }
    // Keeps `widget` under `id` from now on (taking it as a child); a widget already kept there
    // goes.
    void add(const std::string& id, QWidget* widget);
    // Shows these entries, in this order; the widgets of every other id go at once. Widgets that
    // come after the first arrangement fade in; those that go while shown fade out.
    void arrange(const std::vector<ListSlot>& order);

    const std::vector<ListSlot>& order() const { return order_; }
    Stack stackFor(int width) const;
    // The frames of the lines as they are placed now, in the list's coordinates.
    LineFrames frames() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A press between the lines is the list's: the sweep watches it, nothing above needs it.
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<StackEntry> entriesFor(int width) const;
    void place();
    QPropertyAnimation* fade(QWidget* widget, double from, double to);
    void fadeIn(QWidget* widget);
    void fadeOut(QWidget& widget);

    std::map<std::string, QPointer<QWidget>> widgets_;
    std::vector<ListSlot> order_;
    bool hasArranged_ = false;
};

}  // namespace brindlecap
