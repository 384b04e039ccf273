#include "shell/panel_opener.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>
#include <chrono>

#include "island_kit.h"
#include "look/fonts.h"
#include "look/link_button.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"
#include "shell/x11/hotkey_center.h"

namespace brindlecap::testing_look {
namespace {

using namespace std::chrono_literals;

const QString leftRunning = QStringLiteral("3 servers left running for hours");
const QSize openSize(480, 820);

// The island at the drawn notch of a 1440 x 900 screen, opened and closed on fake time.
class OpenerTest : public IslandTest {
protected:
    PanelOpener& make(AppModel::Place place = AppModel::Place::notch) {
        model().place.set(place);
        PanelDesktop desktop;
        desktop.screens = [] {
            return std::vector<Placement::Screen>{{QRect(0, 0, 1440, 900), QRect(0, 24, 1440, 876)}};
        };
        desktop.trayAvailable = [this] { return tray; };
        desktop.compositor = [] { return false; };
        desktop.pointer = [] { return QPoint(700, 10); };
        controller = std::make_unique<PanelController>(model(), std::move(desktop));
        PanelOpener::Desktop own;
        own.modifiers = [this] { return held; };
        own.quit = [this] { ++quits; };
        opener = std::make_unique<PanelOpener>(*controller, std::move(own));
        settle();
        return *opener;
    }
    void TearDown() override {
        opener.reset();
        controller.reset();
        IslandTest::TearDown();
    }

    // Moves the fake time on, running what falls due.
    void later(std::chrono::milliseconds span) {
        harness.run(span);
        settle();
    }
    QSize windowSize() const { return controller->panel().geometry().size(); }
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, quint32 code = 0,
               quint32 symbol = 0) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, code, symbol, 0);
        const bool used = opener->handle(event);
        settle();
        return used;
    }

    std::unique_ptr<PanelController> controller;
    std::unique_ptr<PanelOpener> opener;
    bool tray = false;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    int quits = 0;
};

TEST_F(OpenerTest, TheShortcutOpensPastASignalActionAndAClickRunsIt) {
    PanelOpener& panel = make();
    int actions = 0;
    model().show(leftRunning, std::nullopt, [&] { ++actions; });
    settle();
    panel.hotkeys()->action();
    settle();
    EXPECT_TRUE(model().isOpen());
    EXPECT_FALSE(model().signal());
    EXPECT_FALSE(model().signalAction) << "opening drops the pending action";
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(windowSize(), openSize);
    EXPECT_TRUE(controller->panel().takesFocus());
    panel.hotkeys()->action();
    settle();
    EXPECT_FALSE(model().isOpen());
    EXPECT_FALSE(controller->panel().takesFocus());

    model().show(leftRunning, std::nullopt, [&] { ++actions; });
    settle();
    controller->actions.toggle();  // a click on the closed island
    settle();
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(model().isOpen());
    EXPECT_FALSE(model().signal());
}

TEST_F(OpenerTest, OpeningLandsOnTheSignalsTabAndNeverOnAnEmptyUsage) {
    PanelOpener& panel = make();
    model().show(leftRunning, AppModel::Tab::running);
    settle();
    panel.show();
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::running);
    EXPECT_FALSE(model().signalTab());
    panel.close();

    // Usage is offered no more (no limits, no agent found).
    model().tab.set(AppModel::Tab::usage);
    ASSERT_FALSE(model().showsUsage());
    panel.show();
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::disk);
}

TEST_F(OpenerTest, DuringTheSetupOpeningAnnouncesTheStepAndIgnoresTheSignalsTab) {
    harness.defaults->setBoolean("didSetup", false);
    PanelOpener& panel = make();
    model().step.set(1);
    model().show(leftRunning, AppModel::Tab::running);
    settle();
    panel.show();
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::disk);
    ASSERT_FALSE(harness.announcer->said.empty());
    EXPECT_EQ(harness.announcer->said.back(), QStringLiteral("Brindlecap setup, step 2 of 2: Watch"));
}

TEST_F(OpenerTest, TheFirstLaunchDuringTheSetupOpensOnce) {
    harness.defaults->setBoolean("didSetup", false);
    PanelOpener& panel = make();
    panel.openForSetupIfNeeded();
    later(690ms);
    EXPECT_FALSE(model().isOpen());
    later(10ms);
    EXPECT_TRUE(model().isOpen());
    EXPECT_EQ(harness.announcer->said.back(), QStringLiteral("Brindlecap setup, step 1 of 2: Where"));

    panel.close();
    panel.openForSetupIfNeeded();  // a later launch
    later(1s);
    EXPECT_FALSE(model().isOpen());
}

TEST_F(OpenerTest, KeysWhileOpen) {
    PanelOpener& panel = make();
    EXPECT_FALSE(press(Qt::Key_Escape)) << "closed: not the panel's";
    panel.show();
    settle();
    ASSERT_EQ(QGuiApplication::focusWindow(), controller->panel().windowHandle());

    // Recording: a lone modifier and Ctrl+K keep it going, Escape ends it, the panel stays.
    model().isRecording.set(true);
    EXPECT_TRUE(press(Qt::Key_Control));
    EXPECT_FALSE(model().hotkeyProblem());
    EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier, 45, 0x6b));
    EXPECT_EQ(model().hotkeyProblem(),
              QStringLiteral("Use Ctrl or Super, plus one more modifier and a key."));
    EXPECT_TRUE(model().isRecording());
    EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 45, 0x6b));
    EXPECT_FALSE(model().isRecording());
    EXPECT_EQ(model().hotkey(),
              (Hotkey{45, Hotkey::control | Hotkey::option, QStringLiteral("⌃⌥K")}));
    model().isRecording.set(true);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(model().isRecording());
    EXPECT_TRUE(model().isOpen());

    // Tabs: Ctrl+3 without Usage is used up and goes nowhere.
    EXPECT_TRUE(press(Qt::Key_2, Qt::ControlModifier));
    EXPECT_EQ(model().tab(), AppModel::Tab::running);
    EXPECT_TRUE(press(Qt::Key_3, Qt::ControlModifier));
    EXPECT_EQ(model().tab(), AppModel::Tab::running);
    EXPECT_TRUE(press(Qt::Key_Comma, Qt::ControlModifier));
    EXPECT_EQ(model().tab(), AppModel::Tab::settings);
    EXPECT_FALSE(press(Qt::Key_C, Qt::ControlModifier)) << "copy goes to the focused field";

    EXPECT_TRUE(press(Qt::Key_Q, Qt::ControlModifier));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(press(Qt::Key_Escape)) << "nothing for the model to end";
    EXPECT_FALSE(model().isOpen());

    // Through the application, as the window gets them: Ctrl+W closes.
    panel.show();
    settle();
    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(model().isOpen());
}

TEST_F(OpenerTest, KeysDuringTheSetup) {
    harness.defaults->setBoolean("didSetup", false);
    PanelOpener& panel = make();
    panel.show();
    settle();
    EXPECT_TRUE(press(Qt::Key_1, Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_EQ(model().step(), 0);
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier)) << "the keypad's Enter";
    EXPECT_EQ(model().step(), 1);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_FALSE(model().isSetup());
}

// Return presses the button that has the keyboard ("Back", a switch); elsewhere it moves on.
TEST_F(OpenerTest, ReturnDuringTheSetupPressesTheFocusedButton) {
    harness.defaults->setBoolean("didSetup", false);
    harness.defaults->setInteger("setupStep", 1);
    int pressed = 0;
    PanelOpener& panel = make();
    controller->pages().set(PageKind::setup, [&] {
        auto* page = new QWidget;
        (new LinkButton(QStringLiteral("Back"), std::nullopt, Font::text(), [&] {
            ++pressed;
        }))->setParent(page);
        return page;
    });
    panel.show();
    settle();
    ASSERT_EQ(QGuiApplication::focusWindow(), controller->panel().windowHandle());
    auto* back = controller->panel().findChild<LinkButton*>();
    ASSERT_TRUE(back);
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(model().step(), 1);
    controller->panel().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_Return);
    settle();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(model().isSetup());
}

TEST_F(OpenerTest, TheStatusItemsClickRightAfterACloseDoesNothing) {
    PanelOpener& panel = make();
    panel.show();
    later(1s);
    panel.close();  // the click on the item took the panel's focus
    later(200ms);
    panel.clickItem();
    settle();
    EXPECT_FALSE(model().isOpen());
    later(60ms);
    panel.clickItem();
    settle();
    EXPECT_TRUE(model().isOpen());

    // With Control held: the menu, the island closed.
    held = Qt::ControlModifier;
    panel.clickItem();
    settle();
    EXPECT_FALSE(model().isOpen());
    ASSERT_NE(panel.menu(), nullptr);
    EXPECT_TRUE(panel.menu()->isVisible());
    EXPECT_EQ(panel.menu()->actions().size(), 3);
    panel.menu()->close();
}

TEST_F(OpenerTest, LosingTheFocusClosesOnlyAfterTheFirstMoments) {
    PanelOpener& panel = make();
    // A window manager that refused the activation takes the keyboard back after the panel took
    // it itself, half a second in.
    panel.show();
    later(1s);
    panel.windowDidResignKey();
    settle();
    EXPECT_TRUE(model().isOpen());
    later(10ms);
    panel.windowDidResignKey();
    settle();
    EXPECT_FALSE(model().isOpen());
}

// A window manager that keeps the keyboard when the picker over the panel closes (xfwm4) takes it
// from the panel: the panel asks for it back and stays open.
TEST_F(OpenerTest, TheFocusLostAsThePickerClosesComesBack) {
    PanelOpener& panel = make();
    panel.show();
    later(1s);
    controller->panel().pickerClosed();
    panel.windowDidResignKey();
    settle();
    EXPECT_TRUE(model().isOpen());
    EXPECT_TRUE(controller->panel().takesFocus());
}

TEST_F(OpenerTest, TheWindowKeepsItsOpenSizeWhileTheIslandCloses) {
    PanelOpener& panel = make();
    panel.show();
    later(1s);
    panel.close();
    later(510ms);
    EXPECT_EQ(windowSize(), openSize);
    later(10ms);
    EXPECT_EQ(windowSize(), QSize(284, 24));

    // Opened again before the shrink: it stays open.
    panel.close();
    later(300ms);
    panel.show();
    later(1s);
    EXPECT_TRUE(model().isOpen());
    EXPECT_EQ(windowSize(), openSize);
}

TEST_F(OpenerTest, ANewPlaceClosesTheIslandAndOpensItThere) {
    tray = true;
    PanelOpener& panel = make();
    panel.show();
    later(1s);
    const QRect atNotch(QPoint(480, 0), openSize);
    ASSERT_EQ(controller->panel().geometry(), atNotch);
    model().place.set(AppModel::Place::menuBar);
    settle();
    EXPECT_FALSE(model().isOpen());
    // The island closes where it was, at its open size.
    for (const auto span : {0ms, 440ms}) {
        later(span);
        EXPECT_FALSE(model().isOpen());
        EXPECT_TRUE(controller->panel().isVisible());
        EXPECT_EQ(controller->panel().geometry(), atNotch);
        EXPECT_TRUE(controller->anchor().isNotch());
    }
    later(10ms);
    EXPECT_TRUE(model().isOpen());
    // The new icon has no place yet: the panel waits at the notch (never at a corner).
    EXPECT_TRUE(controller->anchor().isNotch());
    EXPECT_EQ(controller->panel().geometry(), atNotch);
    // Then under the status item, whose place the tray keeps to itself: from the middle of the top
    // panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->anchor().isNotch(); }, 3000));
    EXPECT_EQ(controller->panel().geometry().topLeft(), QPoint(480, 28));
}

// The status item has its own menu from the start (a tray hosting the icon over D-Bus reads it
// once, as the icon comes); a right click shows that one alone, and the island closes for it.
TEST_F(OpenerTest, TheStatusItemsOwnMenuClosesTheIsland) {
    tray = true;
    PanelOpener& panel = make(AppModel::Place::both);
    panel.show();
    later(1s);
    QSystemTrayIcon* item = controller->item();
    ASSERT_NE(item, nullptr);
    QMenu* menu = item->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction* action : menu->actions()) titles << action->text();
    EXPECT_EQ(titles, QStringList({"Open Brindlecap", "Settings…", "Quit Brindlecap"}));
    Q_EMIT item->activated(QSystemTrayIcon::Context);
    settle();
    EXPECT_EQ(panel.menu(), nullptr) << "no second menu";
    Q_EMIT menu->aboutToShow();
    settle();
    EXPECT_FALSE(model().isOpen());
}

TEST_F(OpenerTest, SettingsFromTheMenuOpensOnThatTab) {
    make();
    controller->actions.settings();
    settle();
    EXPECT_TRUE(model().isOpen());
    EXPECT_EQ(model().tab(), AppModel::Tab::settings);
    controller->actions.quit();
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace brindlecap::testing_look
