#include "shell/panel_controller.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "island_kit.h"
#include "look/announcer.h"
#include "look/desktop_services.h"
#include "shell/closed_island.h"
#include "shell/panel.h"
#include "shell/x11/x11_window.h"

namespace brindlecap::testing_look {
namespace {

// A 1440 x 900 screen with a 24-high top panel.
struct Desktop {
    bool tray = false;
    bool compositor = false;
    QPoint pointer{700, 10};
    std::vector<Placement::Screen> screens{{QRect(0, 0, 1440, 900), QRect(0, 24, 1440, 876)}};

    PanelDesktop seam() {
        PanelDesktop desktop;
        desktop.screens = [this] { return screens; };
        desktop.trayAvailable = [this] { return tray; };
        desktop.compositor = [this] { return compositor; };
        desktop.pointer = [this] { return pointer; };
        return desktop;
    }
};

class PanelTest : public IslandTest {
protected:
    PanelController& make(AppModel::Place place) {
        model().place.set(place);
        controller = std::make_unique<PanelController>(model(), desktop.seam());
        settle();
        return *controller;
    }
    void TearDown() override {
        controller.reset();
        IslandTest::TearDown();
    }

    Desktop desktop;
    std::unique_ptr<PanelController> controller;
};

TEST_F(PanelTest, ClosedAtTheNotchTheWindowWrapsTheIsland) {
    PanelController& panel = make(AppModel::Place::notch);
    EXPECT_TRUE(panel.anchor().isNotch());
    EXPECT_EQ(panel.anchor().notch(), QSizeF(160, 24));
    EXPECT_EQ(panel.anchor().maxHeight(), 820);
    EXPECT_EQ(panel.item(), nullptr);
    ASSERT_TRUE(panel.panel().isVisible());
    // 84 + 160 wide, and 20 of margin on each side for the flares and the hover.
    EXPECT_EQ(panel.panel().geometry(), QRect(720 - 142, 0, 284, 24));

    // Without a compositor the mask is the island's outline itself: the flares are in, the
    // rounded bottom corners and the margins are out.
    const QRegion mask = panel.panel().mask();
    EXPECT_TRUE(mask.contains(QPoint(142, 12)));
    EXPECT_TRUE(mask.contains(QPoint(20, 0)));
    EXPECT_TRUE(mask.contains(QPoint(19, 1)));  // a flare
    EXPECT_FALSE(mask.contains(QPoint(20, 23)));
    EXPECT_FALSE(mask.contains(QPoint(5, 12)));
    EXPECT_FALSE(mask.contains(QPoint(278, 12)));

    // With one, its bounding rectangle.
    desktop.compositor = true;
    panel.layout();
    EXPECT_EQ(panel.panel().mask().boundingRect(), QRect(12, 0, 260, 24));
    EXPECT_TRUE(panel.panel().mask().contains(QPoint(20, 23)));
}

TEST_F(PanelTest, TheWindowTakesNoFocusUntilAskedTo) {
    Panel& window = make(AppModel::Place::notch).panel();
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool) && flags.testFlag(Qt::FramelessWindowHint) &&
                flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window.testAttribute(Qt::WA_AlwaysShowToolTips));
    EXPECT_FALSE(window.takesFocus());
    window.setTakesFocus(true);
    EXPECT_TRUE(window.takesFocus());
    EXPECT_TRUE(window.isVisible());  // the same window, still shown
    window.setTakesFocus(false);
    EXPECT_FALSE(window.takesFocus());
}

TEST_F(PanelTest, LayingOutTwiceNotifiesNothing) {
    PanelController& panel = make(AppModel::Place::notch);
    const Anchor& anchor = panel.anchor();
    QSignalSpy isNotch(&anchor, &Anchor::isNotchChanged), notch(&anchor, &Anchor::notchChanged),
        maxHeight(&anchor, &Anchor::maxHeightChanged), offset(&anchor, &Anchor::iconOffsetChanged);
    QSignalSpy outline(&panel.island(), &IslandView::outlineChanged);
    const QRect frame = panel.panel().geometry();
    panel.layout();
    panel.layout();
    settle();
    EXPECT_EQ(isNotch.count() + notch.count() + maxHeight.count() + offset.count(), 0);
    EXPECT_EQ(outline.count(), 0);
    EXPECT_EQ(panel.panel().geometry(), frame);
}

TEST_F(PanelTest, TheSignalGivesTheWindowItsOpenSize) {
    PanelController& panel = make(AppModel::Place::notch);
    model().signal.set(QStringLiteral("3 servers left running for hours"));
    settle();
    EXPECT_EQ(panel.panel().geometry(), QRect(480, 0, 480, 820));
    // The island inside keeps its own size; the window around it lets clicks through.
    const QRect island = panel.island().currentFrame().rect.toAlignedRect();
    EXPECT_EQ(island.height(), 24 + 42);
    EXPECT_FALSE(panel.panel().mask().contains(QPoint(240, 200)));
    EXPECT_TRUE(panel.panel().mask().contains(island.center()));

    model().signal.set(std::nullopt);
    settle();
    EXPECT_EQ(panel.panel().geometry().size(), QSize(284, 24));
}

TEST_F(PanelTest, ThePlaceMovesTheIslandAndTheStatusItem) {
    desktop.tray = true;
    PanelController& panel = make(AppModel::Place::notch);
    EXPECT_EQ(panel.item(), nullptr);

    // Under the status item, closed and without a signal: nothing on screen, once the new icon has
    // had its moment to find its place (the island waits at the notch meanwhile).
    model().place.set(AppModel::Place::menuBar);
    settle();
    ASSERT_NE(panel.item(), nullptr);
    EXPECT_EQ(panel.item()->toolTip(), model().glanceTip());
    EXPECT_TRUE(panel.anchor().isNotch());
    EXPECT_TRUE(panel.panel().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.anchor().isNotch(); }, 3000));
    EXPECT_FALSE(panel.panel().isVisible());

    // A click on the item shows where it is (the tray does not say): the panel hangs under the
    // top panel at the pointer.
    int clicks = 0;
    panel.actions.clickItem = [&] { ++clicks; };
    Q_EMIT panel.item()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 1);
    model().isOpen.set(true);
    panel.layout();
    EXPECT_TRUE(panel.panel().isVisible());
    EXPECT_EQ(panel.panel().geometry(), QRect(700 - 240, 28, 480, 800));
    EXPECT_EQ(panel.anchor().iconOffset(), 0);

    // Both: the item stays, the closed island goes back to the notch.
    model().isOpen.set(false);
    model().place.set(AppModel::Place::both);
    settle();
    EXPECT_NE(panel.item(), nullptr);
    EXPECT_TRUE(panel.anchor().isNotch());
    EXPECT_TRUE(panel.panel().isVisible());

    // Notch: the item goes.
    model().place.set(AppModel::Place::notch);
    settle();
    EXPECT_EQ(panel.item(), nullptr);
}

TEST_F(PanelTest, ABottomTrayOpensAtTheNotch) {
    desktop.tray = true;
    desktop.screens = {{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 870)}};
    desktop.pointer = {1300, 885};
    PanelController& panel = make(AppModel::Place::automatic);
    ASSERT_NE(panel.item(), nullptr);
    Q_EMIT panel.item()->activated(QSystemTrayIcon::Trigger);
    model().isOpen.set(true);
    panel.layout();
    EXPECT_TRUE(panel.anchor().isNotch());
    EXPECT_EQ(panel.panel().geometry(), QRect(480, 0, 480, 820));
    EXPECT_NE(panel.item(), nullptr);  // still the way to open it
}

TEST_F(PanelTest, TheMenuRunsTheHostsActions) {
    PanelController& panel = make(AppModel::Place::notch);
    std::vector<QString> ran;
    panel.actions.open = [&] { ran.push_back("open"); };
    panel.actions.settings = [&] { ran.push_back("settings"); };
    panel.actions.quit = [&] { ran.push_back("quit"); };
    std::unique_ptr<QMenu> menu(panel.makeMenu());
    const auto items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Open Brindlecap"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Quit Brindlecap"));
    for (QAction* item : items) item->trigger();
    EXPECT_EQ(ran, (std::vector<QString>{"open", "settings", "quit"}));

    // The closed island's click and right click reach the host too.
    int toggled = 0, menus = 0;
    panel.actions.toggle = [&] { ++toggled; };
    panel.actions.menu = [&] { ++menus; };
    ClosedIsland* closed = panel.island().closedIsland();
    QTest::mouseClick(closed, Qt::LeftButton, {}, closed->rect().center());
    QTest::mouseClick(closed, Qt::RightButton, {}, closed->rect().center());
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(menus, 1);
}

TEST_F(PanelTest, TheModelsAnnouncementsAreReadOutByThePanel) {
    Services services = harness.services();
    useDesktop(services);
    AppModel own(std::move(services));
    PanelController panel(own, desktop.seam());
    own.announce(QStringLiteral("Brindlecap setup, step 2 of 2: Watch"));
    QTRY_COMPARE(panel.panel().announcer()->sentence(),
                 QStringLiteral("Brindlecap setup, step 2 of 2: Watch"));
    // A shortcut's key symbols are spelled out for a voice.
    own.announce(QStringLiteral("⌃⌥N is already used by another app."));
    QTRY_COMPARE(panel.panel().announcer()->sentence(),
                 QStringLiteral("Control+Alt+N is already used by another app."));
    // The model follows the desktop's motion setting.
    DesktopSettings::shared().setReduceMotion(true);
    EXPECT_TRUE(own.reducesMotion());
    DesktopSettings::shared().setReduceMotion(false);
    EXPECT_FALSE(own.reducesMotion());
}

// The window manager's answer to a frame, read in the X server's pixels: at a ratio of 2 the frame
// asked for is twice as large there, and that is the frame given, not a size of the manager's own.
TEST(FrameCheck, ComparesInTheServersPixels) {
    const QRect asked(578, 0, 284, 24);
    const std::vector<QSize> sizes{QSize(480, 820), QSize(284, 24)};
    struct Case {
        qreal ratio;
        QRect server;
        int border;
        FrameAnswer answer;
    };
    for (const Case c : {
             Case{1, QRect(578, 0, 284, 24), 0, FrameAnswer::given},
             Case{1, QRect(578, 0, 480, 820), 0, FrameAnswer::notYet},  // an earlier frame
             Case{1, QRect(0, 0, 1440, 24), 0, FrameAnswer::foreign},   // stretched across
             Case{1, QRect(577, 0, 284, 24), 1, FrameAnswer::foreign},  // a border round it
             Case{2, QRect(1156, 0, 568, 48), 0, FrameAnswer::given},
             Case{2, QRect(1156, 0, 960, 1640), 0, FrameAnswer::notYet},
             Case{2, QRect(578, 0, 284, 24), 0, FrameAnswer::foreign},
             Case{2, QRect(0, 0, 2880, 48), 0, FrameAnswer::foreign},
         }) {
        SCOPED_TRACE(c.ratio);
        SCOPED_TRACE(c.server.width());
        EXPECT_EQ(judgeFrame(c.server, c.border, asked, sizes, QPoint(0, 0), c.ratio), c.answer);
    }
    // On a second screen the corner is the same in both units.
    EXPECT_EQ(deviceRect(QRect(2000, 10, 100, 20), QPoint(1440, 0), 2),
              QRect(1440 + 1120, 20, 200, 40));
}

TEST(TrayMark, TheTraysColourElseTheOneThatStandsOut) {
    const QColor grey(0xd6, 0xd6, 0xd6), dark(0x20, 0x20, 0x20), palette(0xef, 0xef, 0xef);
    EXPECT_EQ(trayMarkColor(QColor(0x12, 0x34, 0x56), grey, palette), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(trayMarkColor(std::nullopt, grey, palette), QColor(Qt::black));
    EXPECT_EQ(trayMarkColor(std::nullopt, dark, palette), QColor(Qt::white));
    EXPECT_EQ(trayMarkColor(std::nullopt, std::nullopt, palette), QColor(Qt::black));
    EXPECT_EQ(trayMarkColor(std::nullopt, std::nullopt, dark), QColor(Qt::white));
}

}  // namespace
}  // namespace brindlecap::testing_look
