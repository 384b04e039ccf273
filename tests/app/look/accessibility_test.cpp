#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QWidget>
#include <vector>

#include "look/accessible.h"
#include "look/announcer.h"

namespace brindlecap {
namespace {

// A painted widget with a slider of its own and two painted tabs.
class Painted : public QWidget, public AccessibleSource {
public:
    Painted() {
        installPaintedAccessibility();
        resize(200, 40);
    }
    AccessibleNode accessibleNode() const override {
        return AccessibleNode::slider("Pace", "Half the pace", value, 0, 4, 1);
    }
    int accessibleChildCount() const override { return 2; }
    AccessibleNode accessibleChild(int index) const override {
        AccessibleNode node =
            AccessibleNode::tab(index == 0 ? "Disk" : "Running", index == selected);
        node.rect = QRect(index * 100, 0, 100, 40);
        return node;
    }
    void doAccessibleAction(int index, const QString& action) override {
        actions.push_back({index, action});
        if (action == QAccessibleActionInterface::increaseAction()) ++value;
    }

    int selected = 1;
    double value = 2;
    std::vector<std::pair<int, QString>> actions;
};

TEST(Accessibility, PaintedWidgetsDescribeThemselvesAndTheirChildren) {
    Painted widget;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Slider);
    EXPECT_EQ(face->text(QAccessible::Name), "Pace");
    EXPECT_EQ(face->text(QAccessible::Value), "Half the pace");
    ASSERT_NE(face->valueInterface(), nullptr);
    EXPECT_EQ(face->valueInterface()->currentValue().toDouble(), 2);
    EXPECT_EQ(face->valueInterface()->maximumValue().toDouble(), 4);
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_TRUE(face->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::increaseAction()));
    face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(face->valueInterface()->currentValue().toDouble(), 3);

    ASSERT_EQ(face->childCount(), 2);
    QAccessibleInterface* running = face->child(1);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->role(), QAccessible::PageTab);
    EXPECT_EQ(running->text(QAccessible::Name), "Running");
    EXPECT_TRUE(running->state().selected);
    EXPECT_FALSE(face->child(0)->state().selected);
    EXPECT_EQ(face->indexOfChild(running), 1);
    EXPECT_EQ(running->parent(), face);
    // The same child object is handed out each time.
    EXPECT_EQ(face->child(1), running);
    running->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(widget.actions.size(), 2u);
    EXPECT_EQ(widget.actions.back(), std::make_pair(1, QAccessibleActionInterface::pressAction()));
    // An action the element does not offer does nothing.
    running->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(widget.actions.size(), 2u);
}

TEST(Accessibility, CheckStatesAndHeadings) {
    struct Case {
        AccessibleNode node;
        QAccessible::Role role;
        bool checkable, checked, mixed;
    };
    for (const Case& c :
         {Case{AccessibleNode::checkBox("Build folders", AccessibleNode::Check::partly),
               QAccessible::CheckBox, true, false, true},
          {AccessibleNode::checkBox("Build folders", AccessibleNode::Check::on),
           QAccessible::CheckBox, true, true, false},
          {AccessibleNode::checkBox("Build folders", AccessibleNode::Check::off),
           QAccessible::CheckBox, true, false, false},
          {AccessibleNode::heading("Where"), QAccessible::Heading, false, false, false},
          {AccessibleNode::button("Clean"), QAccessible::Button, false, false, false}}) {
        struct One : QWidget, AccessibleSource {
            explicit One(AccessibleNode n) : node(std::move(n)) { installPaintedAccessibility(); }
            AccessibleNode accessibleNode() const override { return node; }
            AccessibleNode node;
        } widget(c.node);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
        ASSERT_NE(face, nullptr);
        SCOPED_TRACE(face->text(QAccessible::Name).toStdString());
        EXPECT_EQ(face->role(), c.role);
        EXPECT_EQ(bool(face->state().checkable), c.checkable);
        EXPECT_EQ(bool(face->state().checked), c.checked);
        EXPECT_EQ(bool(face->state().checkStateMixed), c.mixed);
    }
}

TEST(Announcer, ASentenceBecomesTheLiveLabelsNewName) {
    QWidget window;
    LiveAnnouncer announcer(&window);
    auto sink = announcer.sink();

    sink("Brindlecap setup, step 2 of 2: Watch");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&announcer);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::StaticText);
    EXPECT_EQ(face->text(QAccessible::Name), "Brindlecap setup, step 2 of 2: Watch");
    // The same sentence again is read again.
    sink("Brindlecap setup, step 2 of 2: Watch");
    EXPECT_EQ(face->text(QAccessible::Name), "Brindlecap setup, step 2 of 2: Watch");
    EXPECT_EQ(announcer.sentence(), "Brindlecap setup, step 2 of 2: Watch");
    EXPECT_TRUE(announcer.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Announcer, ASinkOutlivingItsLabelDoesNothing) {
    std::function<void(const QString&)> sink;
    {
        QWidget window;
        auto* announcer = new LiveAnnouncer(&window);
        sink = announcer->sink();
    }
    sink("Nothing to hear");  // must not crash
    SUCCEED();
}

}  // namespace
}  // namespace brindlecap
