/*
 * Checks that widgets using painted accessibility expose their own node and their children to Qt's
 * accessibility. The tests query each widget's interface and read its role, text, state, value and
 * actions. They also check LiveAnnouncer: sentences show on a later event turn, each as a
 * notification child of a status bar, and sentences held together are read as one. A sink that
 * outlives its announcer does nothing.
 */
#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>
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
        // The 200-wide size holds the two 100-wide tab rectangles.
        resize(200, 40);
    }
    AccessibleNode accessibleNode() const override {
        // The slider reads the live `value`, so an increase done through the interface shows in
        // `currentValue`.
        return AccessibleNode::slider("Pace", "Half the pace", value, 0, 4, 1);
    }
    int accessibleChildCount() const override { return 2; }
    AccessibleNode accessibleChild(int index) const override {
        // With `selected` at 1, "Running" is the selected tab.
        AccessibleNode node =
            AccessibleNode::tab(index == 0 ? "Disk" : "Running", index == selected);
        node.rect = QRect(index * 100, 0, 100, 40);
        return node;
    }
    void doAccessibleAction(int index, const QString& action) override {
        // Records every action it receives, so the test can count which ones reached it. Only an
        // increase changes the value.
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
    // An increase on the widget itself reaches `doAccessibleAction`, so the value goes from 2 to
    // 3.
    face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(face->valueInterface()->currentValue().toDouble(), 3);

    ASSERT_EQ(face->childCount(), 2);
    QAccessibleInterface* running = face->child(1);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->role(), QAccessible::PageTab);
    EXPECT_EQ(running->text(QAccessible::Name), "Running");
    EXPECT_TRUE(running->state().selected);
    EXPECT_FALSE(face->child(0)->state().selected);
    // The child maps back to its index and to its parent interface.
    EXPECT_EQ(face->indexOfChild(running), 1);
    EXPECT_EQ(running->parent(), face);
    // The same child object is handed out each time.
    EXPECT_EQ(face->child(1), running);
    running->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Two actions arrived: the increase on the widget and the press on tab 1.
    ASSERT_EQ(widget.actions.size(), 2u);
    EXPECT_EQ(widget.actions.back(), std::make_pair(1, QAccessibleActionInterface::pressAction()));
    // An action the element does not offer does nothing.
    running->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // The tab does not offer an increase, so the count stays at 2.
    EXPECT_EQ(widget.actions.size(), 2u);
}

TEST(Accessibility, CheckStatesAndHeadings) {
    // Each case pairs a node with the role and check-state flags it must report.
    struct Case {
        AccessibleNode node;
        QAccessible::Role role;
        bool checkable, checked, mixed;
    };
    // "partly" must read as checkable and mixed but not checked. A heading and a button are not
    // checkable.
    for (const Case& c :
         {Case{AccessibleNode::checkBox("Build folders", AccessibleNode::Check::partly),
               QAccessible::CheckBox, true, false, true},
          {AccessibleNode::checkBox("Build folders", AccessibleNode::Check::on),
           QAccessible::CheckBox, true, true, false},
          {AccessibleNode::checkBox("Build folders", AccessibleNode::Check::off),
           QAccessible::CheckBox, true, false, false},
          {AccessibleNode::heading("Where"), QAccessible::Heading, false, false, false},
          {AccessibleNode::button("Clean"), QAccessible::Button, false, false, false}}) {
        // A fresh widget is made for each case and exposes just the given node.
        struct One : QWidget, AccessibleSource {
            explicit One(AccessibleNode n) : node(std::move(n)) { installPaintedAccessibility(); }
            AccessibleNode accessibleNode() const override { return node; }
            AccessibleNode node;
        } widget(c.node);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
        ASSERT_NE(face, nullptr);
        // Names the failing case by its accessible name.
        SCOPED_TRACE(face->text(QAccessible::Name).toStdString());
        EXPECT_EQ(face->role(), c.role);
        EXPECT_EQ(bool(face->state().checkable), c.checkable);
        EXPECT_EQ(bool(face->state().checked), c.checked);
        EXPECT_EQ(bool(face->state().checkStateMixed), c.mixed);
    }
}

// What the announcer showed, in order, once the turns it waits for are over.
QStringList shownBy(LiveAnnouncer& announcer, const std::function<void()>& act) {
    // Collects every shown sentence. Four event turns follow `act`, because the announcer shows
    // sentences on a later turn rather than inside it.
    QStringList shown;
    const auto connection = QObject::connect(&announcer, &LiveAnnouncer::shown,
                                             [&](const QString& sentence) { shown << sentence; });
    act();
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
    // Disconnects because the lambda captures `shown`, which dies when this function returns.
    QObject::disconnect(connection);
    return shown;
}

TEST(Announcer, EachSentenceShowsAsANotificationInAStatusBar) {
    QWidget window;
    LiveAnnouncer announcer(&window);
    // The sink is a callable that announces on this announcer.
    auto sink = announcer.sink();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&announcer);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::StatusBar);

    // Not at once: after the focus moves of the turn that announces.
    const QStringList shown = shownBy(announcer, [&] {
        sink("Brindlecap setup, step 2 of 2: Watch");
        // Right after the sink is called, nothing has been shown yet.
        EXPECT_EQ(announcer.sentence(), QString());
        // The same sentence again is shown again, in a notification of its own.
        sink("Brindlecap setup, step 2 of 2: Watch");
        sink("Weekly limit in full");
    });
    EXPECT_EQ(shown, QStringList({"Brindlecap setup, step 2 of 2: Watch",
                                  "Brindlecap setup, step 2 of 2: Watch", "Weekly limit in full"}));
    // Reads the status bar's children, which must be notifications with one per shown sentence.
    QStringList names;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* note = face->child(i);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->role(), QAccessible::Notification);
        names << note->text(QAccessible::Name);
    }
    // Each keeps its sentence, for a reader asking late.
    EXPECT_EQ(names.count("Brindlecap setup, step 2 of 2: Watch"), 2);
    EXPECT_EQ(names.count("Weekly limit in full"), 1);
    // `sentence()` holds the last sentence shown.
    EXPECT_EQ(announcer.sentence(), "Weekly limit in full");
    // The announcer lets mouse events pass through it.
    EXPECT_TRUE(announcer.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Announcer, SentencesHeldForTheWindowsFocusAreReadAsOne) {
    QWidget window;
    LiveAnnouncer announcer(&window);
    const QStringList held = shownBy(announcer, [&] {
        // A long hold, so nothing is shown until `release()` is called.
        announcer.hold(60000);
        announcer.announce("It draws its own notch at the top of the screen.");
        announcer.announce("Brindlecap setup, step 1 of 2: Where");
    });
    EXPECT_TRUE(held.isEmpty());
    EXPECT_TRUE(announcer.isHolding());
    const QStringList released = shownBy(announcer, [&] { announcer.release(); });
    // The held sentences are joined with a space. "Where" gains a closing full stop, while the
    // first sentence, already ending in one, stays as it is.
    EXPECT_EQ(released, QStringList({"It draws its own notch at the top of the screen. Brindlecap "
                                     "setup, step 1 of 2: Where."}));
    // A hold that is never released ends by itself.
    const QStringList late = shownBy(announcer, [&] {
        // A 1 ms hold: nothing shows within the four turns, and QTRY_COMPARE keeps processing
        // events until the sentence appears.
        announcer.hold(1);
        announcer.announce("Stopped looking in ~/projects");
    });
    EXPECT_TRUE(late.isEmpty());
    QTRY_COMPARE(announcer.sentence(), QStringLiteral("Stopped looking in ~/projects"));
}

TEST(Announcer, ASinkOutlivingItsLabelDoesNothing) {
    std::function<void(const QString&)> sink;
    {
        QWidget window;
        // The window owns the announcer and destroys it at the end of this block, while `sink`
        // lives on.
        auto* announcer = new LiveAnnouncer(&window);
        sink = announcer->sink();
    }
    sink("Nothing to hear");  // must not crash
    SUCCEED();
}

}  // namespace
}  // namespace brindlecap
