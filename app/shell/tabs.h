#pragma once

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "look/accessible.h"
#include "look/focus_mark.h"
#include "look/look.h"
#include "look/painted_button.h"
#include "look/spring_animation.h"
#include "model/app_model.h"

class QPainter;

namespace brindlecap {

// One pill of the tab bar: a tab (none for a setup step), its title and its key.
struct TabItem {
    std::optional<AppModel::Tab> tab;
    QString title;
    QString key;
    bool operator==(const TabItem&) const = default;
};

// During setup the two steps ("1  Where", "2  Watch"); otherwise Disk and Running, and Usage
// when it is offered. Settings is the gear, not a pill.
std::vector<TabItem> tabItems(bool isSetup, bool showsUsage);

// The tab bar's geometry in a row `width` wide: 20 in from each side, the pill group and, outside
// setup, the 40 x 40 gear 8 after it.
struct TabsLayout {
    static constexpr qreal height = 40;

    QRectF group;
    QRectF gear;  // empty without the gear
};
TabsLayout layoutTabs(qreal width, bool hasGear);

// The pills in their group: side by side, equal, inset by 3, 34 high.
struct PillsLayout {
    QRectF group;
    QRectF pills;
    int count = 0;

    QRectF pill(qreal position) const;
    int indexAt(const QPointF& point) const;
};
PillsLayout layoutPills(const QRectF& group, int count);

// Paints the group: its wash, the white pill at `pillPosition` and the titles, black on the pill
// and white at 0.74 elsewhere, cross-fading as the pill passes.
void paintTabGroup(QPainter& painter, const PillsLayout& layout, const std::vector<TabItem>& items,
                   qreal pillPosition, bool hasPill);

// The gear: "gearshape" white at 0.74 on white at 0.12, or black on white while Settings shows,
// turned by 60 degrees.
void paintGear(QPainter& painter, const QRectF& rect, qreal on, qreal turn);

// The group of pills. A click on a pill with a tab picks it; during setup the pills take no
// clicks and the group reads as one sentence ("Step 1 of 2: Where"). Outside setup the Tab key
// reaches it, on the pill that is on; Left and Right pick the pill before or after it, and
// assistive technologies follow the pill that is on as the focused one.
class TabGroup : public QWidget, public AccessibleSource, public Focusable {
    Q_OBJECT

public:
    explicit TabGroup(QWidget* parent = nullptr);

    // `selected`: the index of the pill that is on, if any. `animation` moves the pill.
    void setItems(const std::vector<TabItem>& items, std::optional<int> selected, bool isSetup,
                  const QString& stepLabel, Animation animation);
    const std::vector<TabItem>& items() const { return items_; }
    std::optional<int> selected() const { return selected_; }
    qreal pillPosition() const { return pill_; }

    std::function<void(AppModel::Tab)> onPick;

    PillsLayout currentLayout() const;

    AccessibleNode accessibleNode() const override;
    int accessibleChildCount() const override;
    AccessibleNode accessibleChild(int index) const override;
    void doAccessibleAction(int index, const QString& action) override;
    FocusOutline focusOutline() const override;

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pick(int index);

    std::vector<TabItem> items_;
    std::optional<int> selected_;
    bool isSetup_ = false;
    QString stepLabel_;
    qreal pill_ = 0;
    PartClick click_;
    SpringAnimation sliding_;
};

// The Settings button beside the tabs.
class GearButton : public PaintedButton {
    Q_OBJECT

public:
    explicit GearButton(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on, Animation animation);
    // Shows or hides it, growing from half its size.
    void setPresent(bool present, Animation animation);
    bool isPresent() const { return present_; }

    QSize sizeHint() const override { return {40, 40}; }
    AccessibleNode accessibleNode() const override;
    FocusOutline focusOutline() const override { return {QRectF(rect()), 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    bool present_ = true;
    qreal onValue_ = 0;
    qreal presence_ = 1;
    SpringAnimation turning_;
    SpringAnimation appearing_;
};

// The tab bar: the group of pills and the gear, 40 high.
class Tabs : public QWidget {
    Q_OBJECT

public:
    explicit Tabs(QWidget* parent = nullptr);

    struct State {
        bool isSetup = false;
        int step = 0;
        AppModel::Tab tab = AppModel::Tab::disk;
        bool showsUsage = false;
        bool operator==(const State&) const = default;
    };
    void setState(const State& state, Animation animation);

    TabGroup* group() const { return group_; }
    GearButton* gear() const { return gear_; }

    std::function<void(AppModel::Tab)> onTab;
    std::function<void()> onGear;

    QSize sizeHint() const override { return {440, int(TabsLayout::height)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    TabGroup* group_;
    GearButton* gear_;
    State state_;
};

}  // namespace brindlecap
