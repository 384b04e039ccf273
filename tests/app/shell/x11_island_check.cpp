// Run under Xvfb with openbox: the panel at the top centre of the screen, placed again as the
// screens change; the window's mask letting clicks beside the island through to the window below;
// the window's marks at every showing.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMouseEvent>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "kit/fakes.h"
#include "look/desktop_settings.h"
#include "shell/island_view.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"
#include "shell/x11/x11_window.h"
#include "x11_kit.h"

namespace brindlecap {
namespace {

using x11_kit::atom;
using x11_kit::click;
using x11_kit::contains;
using x11_kit::onScreen;
using x11_kit::property;

// The desktop under the panel: counts the presses it gets.
class Below : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The application's panel at the notch, its motion reduced.
struct AtTheNotch {
    AtTheNotch() {
        DesktopSettings::shared().setReduceMotion(true);
        harness.defaults->setBoolean("didSetup", true);
        harness.defaults->setInteger("place", int(AppModel::Place::notch));
        controller = std::make_unique<PanelController>(harness.model());
    }
    testkit::Harness harness;
    std::unique_ptr<PanelController> controller;
};

// The drawn notch's height: the window manager's own panel along the top (IceWM's task bar) held
// to 24...38.
int topPanel() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return std::clamp(screen->availableGeometry().top() - screen->geometry().top(), 24, 38);
}

TEST(X11Island, PlacedAtTheTopCentreAndClickThroughBesideIt) {
    ASSERT_NE(X11::connection(), nullptr);
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    EXPECT_FALSE(X11::hasCompositor());
    DesktopSettings::shared().setReduceMotion(true);

    Below below;
    below.setGeometry(0, 0, 1440, 300);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    testkit::Harness harness;
    harness.defaults->setBoolean("didSetup", true);
    harness.defaults->setInteger("place", int(AppModel::Place::notch));
    AppModel& model = harness.model();
    PanelController controller(model);
    int toggles = 0;
    controller.actions.toggle = [&] { ++toggles; };
    Panel& panel = controller.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The drawn notch is as high as the desktop's own panel along the top (24 without one). The
    // window keeps the size and place asked for, whatever the window manager does with docks.
    const int width = 84 + 160 + 40;
    const QRect closed(720 - width / 2, 0, width, topPanel());
    EXPECT_TRUE(QTest::qWaitFor([&] { return X11::serverGeometry(panel) == closed; }))
        << onScreen(panel).x() << ", " << onScreen(panel).y() << ", "
        << X11::serverGeometry(panel).width() << " x " << X11::serverGeometry(panel).height();
    EXPECT_EQ(panel.isPlaced(), X11::stretchesDocks(X11::windowManagerName()));

    // With a signal the window takes the open size around the smaller island.
    model.signal.set(QStringLiteral("3 servers left running for hours"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.geometry() == QRect(480, 0, 480, 820); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(panel) == QPoint(480, 0); }));
    QTest::qWait(200);

    // Beside the island, inside the window: the click reaches the window below.
    click({500, 150});
    EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses == 1; }, 3000));
    EXPECT_EQ(toggles, 0);
    // On the island: the island's.
    click({720, 12});
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 3000));
    EXPECT_EQ(below.presses, 1);
}

TEST(X11Island, MarkedAsThePanelAtEveryShowing) {
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    Panel panel;
    const auto marked = [&] {
        // openbox shows a sticky window by its desktop, "every one", not by a state.
        const auto states = property(panel, "_NET_WM_STATE", XCB_ATOM_ATOM);
        for (const char* state :
             {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"})
            if (!contains(states, state)) return false;
        return property(panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) ==
                   std::vector<std::uint32_t>{0xFFFFFFFF} &&
               property(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM) ==
                   std::vector<std::uint32_t>{atom("_NET_WM_WINDOW_TYPE_DOCK")};
    };
    // In the window manager's hands: framed and in the normal state.
    const auto managed = [&] {
        const auto id = xcb_window_t(panel.winId());
        const auto state = property(panel, "WM_STATE", atom("WM_STATE"));
        return !state.empty() && state[0] == 1 /* NormalState */ && x11_kit::frameOf(id) != id;
    };
    // Where the window manager would stretch a dock, the window is placed by the panel itself.
    if (X11::stretchesDocks(X11::windowManagerName())) {
        for (const int showing : {1, 2}) {
            SCOPED_TRACE(showing);
            panel.present(QRect(480, 0, 480, 24));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return X11::serverGeometry(panel) == QRect(480, 0, 480, 24); }));
            EXPECT_TRUE(x11_kit::overrideRedirect(panel));
            panel.orderOut();
        }
        return;
    }
    // A manager may leave a dock to itself (bspwm): shown, never framed or listed as its client.
    if (X11::windowManagerName() == "bspwm") {
        panel.present(QRect(480, 0, 480, 24));
        EXPECT_TRUE(QTest::qWaitFor(marked, 3000));
        EXPECT_FALSE(X11::isManaged(std::uint32_t(panel.winId())));
        return;
    }
    // The window manager forgets the state of a window taken off the screen.
    for (const int showing : {1, 2, 3}) {
        SCOPED_TRACE(showing);
        panel.present(QRect(480, 0, 480, 24));
        ASSERT_TRUE(QTest::qWaitFor(managed));
        EXPECT_TRUE(QTest::qWaitFor(marked, 3000));
        QTest::qWait(200);
        EXPECT_TRUE(marked()) << "the window manager's own view once it is done";
        panel.orderOut();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !managed() && !marked(); }));
    }
}

// The keyboard's flag flips at every open and close while the window moves between its open place
// under a top bar and the notch: the window manager sees one type throughout and leaves the window
// where it was put.
TEST(X11Island, StaysWhereItIsPutAsItsFocusFlagFlips) {
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    x11_kit::OtherWindow bar(QRect(0, 0, 1440, 30), "bar", false);
    bar.set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
    bar.set("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, {0, 0, 30, 0, 0, 0, 0, 0, 0, 1439, 0, 0});
    bar.map();
    Panel panel;
    const QRect open(960, 34, 480, 800), closed(578, 0, 284, 30);
    panel.present(closed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(panel) == closed.topLeft(); }));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        panel.present(open);
        panel.takeFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(panel) == open.topLeft(); }));
        QTest::qWait(30 * round);
        panel.setTakesFocus(false);
        X11::markAsPanel(panel);
        panel.present(closed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(panel) == closed.topLeft(); }, 2000))
            << onScreen(panel).x() << ", " << onScreen(panel).y();
        QTest::qWait(200);
        EXPECT_EQ(onScreen(panel), closed.topLeft()) << "and it stays there";
    }
}

// A desktop panel along the top raised over the island: a click on an empty spot of IceWM's task
// bar, or elsewhere a dock of the test's own clicked and asking to be raised. The island comes
// back above it.
TEST(X11Island, StaysAboveADockRaisedOverIt) {
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    AtTheNotch atNotch;
    Panel& panel = atNotch.controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const auto id = xcb_window_t(panel.winId());
    const int width = 84 + 160 + 40;
    const QRect island(720 - width / 2 + 20, 0, width - 40, topPanel());
    const auto onTop = [&] { return x11_kit::coveringAbove(id, island).empty(); };
    ASSERT_TRUE(QTest::qWaitFor(onTop)) << "covered from the start";

    const bool ownBar = X11::windowManagerName().starts_with("IceWM");
    x11_kit::OtherWindow bar(QRect(0, 0, 1440, 30), "bar", false);
    if (!ownBar) {
        bar.set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
        bar.set("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
                {0, 0, 30, 0, 0, 0, 0, 0, 0, 1439, 0, 0});
        bar.map();
        QTest::qWait(300);
    }
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        click({1300, 10});
        if (!ownBar) bar.raise();
        QTest::qWait(300);
        EXPECT_TRUE(QTest::qWaitFor(onTop, 3000))
            << x11_kit::coveringAbove(id, island).size() << " windows over the island";
    }
}

// Whether the window is on the screen as the X server has it.
bool viewable(QWidget& window) {
    xcb_connection_t* c = X11::connection();
    const X11::Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window.winId())), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// A tray that reserves no room along the top (tint2 with no strut), started and ended under the
// places that show the icon: whenever the icon is not on the screen, the closed island is.
TEST(X11Island, ATrayThatComesAndGoesLeavesTheIslandOrTheIcon) {
    const QString tint2 = QStandardPaths::findExecutable(QStringLiteral("tint2"));
    if (tint2.isEmpty()) GTEST_SKIP() << "tint2 is not installed";
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    DesktopSettings::shared().setReduceMotion(true);
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("tint2rc")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("panel_items = S\npanel_position = top right horizontal\npanel_size = 200 30\n"
                 "strut_policy = none\npanel_dock = 0\nsystray_icon_size = 22\n");
    config.close();

    for (const auto place : {AppModel::Place::menuBar, AppModel::Place::automatic}) {
        SCOPED_TRACE(int(place));
        testkit::Harness harness;
        harness.defaults->setBoolean("didSetup", true);
        harness.defaults->setInteger("place", int(place));
        PanelController controller(harness.model());
        Panel& panel = controller.panel();
        const auto islandShown = [&] { return panel.isVisible() && viewable(panel); };
        const auto iconShown = [&] {
            const QSystemTrayIcon* item = controller.item();
            const QRect icon = item ? item->geometry() : QRect();
            return icon.isValid() && !icon.isEmpty();
        };
        EXPECT_TRUE(QTest::qWaitFor(islandShown, 1000)) << "no tray: the island";
        for (const int round : {1, 2}) {
            SCOPED_TRACE(round);
            QProcess tray;
            tray.start(tint2, {QStringLiteral("-c"), config.fileName()});
            ASSERT_TRUE(QTest::qWaitFor(iconShown, 10000)) << "the tray shows no icon";
            // In this tray, not in one of the window manager's own (i3 starts a bar at the
            // bottom when its configuration falls back to the default).
            ASSERT_LT(controller.item()->geometry().center().y(), 100) << "the icon is elsewhere";
            // Under the icon at the top the closed island hides.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !islandShown(); }, 3000));
            tray.terminate();
            ASSERT_TRUE(tray.waitForFinished(5000));
            EXPECT_TRUE(QTest::qWaitFor(islandShown, 1000)) << "the tray ended: the island";
        }
    }
}

// Switches the screen's one output off and on again with xrandr: the toolkit stands a screen of
// its own in while it is off, then adds a new one.
void replugScreen() {
    QSignalSpy added(qApp, &QGuiApplication::screenAdded);
    const QString name = QGuiApplication::primaryScreen()->name();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xrandr"),
                                {"--output", "screen", "--off", "--fb", "1440x900"}),
              0)
        << "xrandr failed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::primaryScreen()->name() != name; }))
        << "the screen is still on";
    ASSERT_EQ(QProcess::execute(QStringLiteral("xrandr"), {"--output", "screen", "--auto"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); })) << "no screen added";
}

TEST(X11Island, PlacedAgainWhenTheScreensChange) {
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    AtTheNotch atNotch;
    Panel& panel = atNotch.controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Closed, at a drawn notch as high as the screen's free part leaves along the top (the
    // desktop's panels there), 24 at the least: followed as the screen and its panels change.
    const int width = 84 + 160 + 40;
    const auto closedAtTop = [&] {
        return panel.geometry() == QRect(720 - width / 2, 0, width, topPanel()) &&
               onScreen(panel) == QPoint(720 - width / 2, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor(closedAtTop));

    // A desktop panel keeping the top 30 of the screen, then 36. Where the window manager's work
    // area leaves the docks out, the notch follows their height (i3 keeps no work area, fluxbox
    // none that counts docks, IceWM counts them once it lays out the screen anew).
    x11_kit::OtherWindow bar(QRect(0, 0, 200, 30), "bar", false);
    bar.set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
    const auto keepTop = [&](std::uint32_t height) {
        bar.set("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
                {0, 0, height, 0, 0, 0, 0, 0, 0, 1439, 0, 0});
    };
    keepTop(30);
    bar.map();
    QTest::qWait(300);
    EXPECT_TRUE(QTest::qWaitFor(closedAtTop)) << "the screen's free part changed";

    // The screen goes and comes back: the new one is followed as the old one was.
    replugScreen();
    keepTop(36);
    QTest::qWait(300);
    EXPECT_TRUE(QTest::qWaitFor(closedAtTop))
        << "the added screen is not followed: " << panel.geometry().height() << " high, "
        << topPanel() << " free from the top";
}

// Two monitors side by side on the one screen, then the right one unplugged, with a desktop panel
// keeping the top 32: every screen's free part starts below it, also on the screens the toolkit
// makes as the monitors change, which it lays out without the work area.
TEST(X11Island, TheWorkAreaHoldsAsMonitorsComeAndGo) {
    ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
    const auto xrandr = [](const QStringList& arguments) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xrandr"), arguments), 0) << "xrandr failed";
    };
    x11_kit::OtherWindow bar(QRect(0, 0, 200, 32), "bar", false);
    bar.set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
    bar.set("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, {0, 0, 32, 0, 0, 0, 0, 0, 0, 1439, 0, 0});
    bar.map();
    if (!QTest::qWaitFor([] { return X11::workArea() && X11::workArea()->top() == 32; }, 3000))
        GTEST_SKIP() << "this window manager keeps no work area that counts docks";

    QSignalSpy removed(qApp, &QGuiApplication::screenRemoved);
    xrandr({"--setmonitor", "left", "720/190x900/240+0+0", "screen"});
    xrandr({"--setmonitor", "right", "720/190x900/240+720+0", "none"});
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }));
    const auto belowTheBar = [] {
        const auto screens = PanelDesktop::system().screens();
        return !screens.empty() &&
               std::all_of(screens.begin(), screens.end(), [](const auto& each) {
                   return each.available.top() == 32 && each.frame.top() == 0;
               });
    };
    EXPECT_TRUE(QTest::qWaitFor(belowTheBar)) << "two monitors";

    removed.clear();
    xrandr({"--delmonitor", "right"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !removed.isEmpty(); })) << "the monitor stayed";
    EXPECT_TRUE(QTest::qWaitFor(belowTheBar)) << "one monitor left";
    EXPECT_EQ(PanelDesktop::system().screens().front().frame, QRect(0, 0, 720, 900));

    xrandr({"--delmonitor", "left"});
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1440, 900); }));
}

}  // namespace
}  // namespace brindlecap
