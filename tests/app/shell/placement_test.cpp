#include "shell/placement.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace brindlecap {
namespace {

using Place = Placement::Place;
using Window = Placement::Window;

// A 1440 x 900 screen with a 24-high top panel.
Placement::Screen screen(int height = 900, int bar = 24, int width = 1440) {
    return {QRect(0, 0, width, height), QRect(0, bar, width, height - bar)};
}

Placement::Input at(Place place) {
    Placement::Input input;
    input.place = place;
    input.screens = {screen()};
    input.item = QRect(1300, 0, 24, 24);
    return input;
}

TEST(Placement, NoScreenChangesNothing) {
    Placement::Input input = at(Place::notch);
    input.screens.clear();
    EXPECT_FALSE(Placement::layout(input));
}

TEST(Placement, DrawnNotchHeightFollowsTheTopPanel) {
    struct Case {
        int bar;
        qreal height;
    };
    for (const Case c : {Case{24, 24}, {22, 24}, {0, 24}, {30, 30}, {44, 38}}) {
        SCOPED_TRACE(c.bar);
        EXPECT_EQ(Placement::drawnNotch(screen(900, c.bar)), QSizeF(160, c.height));
    }
}

TEST(Placement, MaxHeightAtTheNotch) {
    EXPECT_EQ(Placement::notchMaxHeight(screen(900)), 820);
    EXPECT_EQ(Placement::notchMaxHeight(screen(700)), 620);
    EXPECT_EQ(Placement::notchMaxHeight(screen(1200)), 820);
}

TEST(Placement, WhereTheIslandBelongs) {
    const QRect top(1300, 0, 24, 24), bottom(1300, 876, 24, 24);
    struct Case {
        const char* name;
        Place place;
        bool tray;
        std::optional<QRect> item;
        bool notch;
        bool wantsItem;
    };
    for (const Case& c : {
             Case{"notch", Place::notch, true, top, true, false},
             {"both", Place::both, true, top, true, true},
             {"menu bar", Place::menuBar, true, top, false, true},
             {"automatic with a tray", Place::automatic, true, top, false, true},
             {"automatic, the icon's place not known yet", Place::automatic, true, std::nullopt,
              false, true},
             // Without a tray the status item could never be reached.
             {"automatic without a tray", Place::automatic, false, std::nullopt, true, false},
             {"menu bar without a tray", Place::menuBar, false, std::nullopt, true, true},
             {"notch without a tray", Place::notch, false, std::nullopt, true, false},
             // A bottom panel leaves no room below its icons.
             {"automatic, tray at the bottom", Place::automatic, true, bottom, true, true},
             {"menu bar, tray at the bottom", Place::menuBar, true, bottom, true, true},
         }) {
        SCOPED_TRACE(c.name);
        Placement::Input input = at(c.place);
        input.trayAvailable = c.tray;
        input.item = c.item;
        input.isOpen = true;
        const auto result = Placement::layout(input);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->anchor.isNotch, c.notch);
        EXPECT_EQ(result->wantsItem, c.wantsItem);
        // Wherever it goes, the open panel has room.
        EXPECT_GT(*result->anchor.maxHeight, 600);
        EXPECT_EQ(result->window, Window::show);
    }
}

TEST(Placement, BothOpenedFromABottomTrayStaysAtTheNotch) {
    Placement::Input input = at(Place::both);
    input.item = QRect(1300, 876, 24, 24);
    input.fromItem = true;
    input.isOpen = true;
    const auto result = Placement::layout(input);
    EXPECT_TRUE(result->anchor.isNotch);
    EXPECT_EQ(result->frame, QRect(480, 0, 480, 820));
}

TEST(Placement, ItemAtThePointer) {
    // A screen with a top panel, and beside it one with a 30-high bottom panel.
    const std::vector<Placement::Screen> screens{
        screen(), {QRect(1440, 0, 1280, 800), QRect(1440, 0, 1280, 770)}};
    struct Case {
        QPoint pointer;
        QRect item;
    };
    for (const Case c : {
             // In the top panel: the whole panel's height under the pointer.
             Case{{700, 10}, QRect(688, 0, 24, 24)},
             // In the bottom panel.
             {{2000, 790}, QRect(1988, 770, 24, 30)},
             // Elsewhere: the pointer itself.
             {{700, 400}, QRect(700, 400, 1, 1)},
         }) {
        SCOPED_TRACE(c.pointer.y());
        EXPECT_EQ(Placement::itemAtPointer(c.pointer, screens), c.item);
    }
}

TEST(Placement, ClosedAtTheNotchTheWindowIsTheIslandPlusMargins) {
    Placement::Input input = at(Place::notch);
    input.glanceSide = 42;
    auto result = Placement::layout(input);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->window, Window::show);
    const int width = 84 + 160 + 40;
    EXPECT_EQ(result->frame, QRect(720 - width / 2, 0, width, 24));
    EXPECT_EQ(result->anchor.notch, QSizeF(160, 24));
    EXPECT_EQ(result->anchor.maxHeight, 820);
    EXPECT_EQ(result->anchor.iconOffset, 0);

    // Open, with a signal, or in the half second after a close: the open size.
    for (const auto& change : {+[](Placement::Input& i) { i.isOpen = true; },
                               +[](Placement::Input& i) { i.hasSignal = true; },
                               +[](Placement::Input& i) { i.sinceClose = 0.3; }}) {
        Placement::Input large = input;
        change(large);
        result = Placement::layout(large);
        EXPECT_EQ(result->frame, QRect(480, 0, 480, 820));
    }
}

TEST(Placement, BelowPanelsKeptAboveEveryWindowTheNotchHangsFromTheFreePart) {
    Placement::Input input = at(Place::notch);
    input.screens = {screen(900, 32)};
    input.belowPanels = true;
    auto result = Placement::layout(input);
    ASSERT_TRUE(result);
    const int width = 84 + 160 + 40;
    EXPECT_EQ(result->frame, QRect(720 - width / 2, 32, width, 32));
    input.isOpen = true;
    result = Placement::layout(input);
    EXPECT_EQ(result->frame, QRect(480, 32, 480, 820 - 32));
    EXPECT_EQ(result->anchor.maxHeight, 820 - 32);
}

TEST(Placement, NotchOnTheFirstScreenWhereverItLies) {
    Placement::Input input = at(Place::notch);
    input.screens = {Placement::Screen{QRect(1920, 0, 1280, 700), QRect(1920, 30, 1280, 670)},
                     screen()};
    input.isOpen = true;
    const auto result = Placement::layout(input);
    EXPECT_EQ(result->frame, QRect(1920 + 640 - 240, 0, 480, 620));
    EXPECT_EQ(result->anchor.notch, QSizeF(160, 30));
}

TEST(Placement, UnderTheStatusItem) {
    Placement::Input input = at(Place::menuBar);
    input.isOpen = true;
    input.item = QRect(700, 0, 24, 24);
    auto result = Placement::layout(input);
    EXPECT_EQ(result->window, Window::show);
    EXPECT_EQ(result->frame, QRect(712 - 240, 28, 480, 800));
    EXPECT_EQ(result->anchor.iconOffset, 0);
    EXPECT_EQ(result->anchor.maxHeight, 800);
    EXPECT_FALSE(result->anchor.notch);

    // Near the right edge the window reaches 12 beyond it; the island stays 8 inside.
    input.item = QRect(1410, 0, 24, 24);
    result = Placement::layout(input);
    EXPECT_EQ(result->frame.left(), 1440 - 468);
    EXPECT_EQ(result->frame.right() + 1, 1452);
    EXPECT_EQ(result->anchor.iconOffset, 1422 - (972 + 240));
    // Near the left edge, likewise.
    input.item = QRect(0, 0, 24, 24);
    result = Placement::layout(input);
    EXPECT_EQ(result->frame.left(), -12);

    // A short screen limits the height.
    input.screens = {screen(600)};
    result = Placement::layout(input);
    EXPECT_EQ(result->anchor.maxHeight, 600 - 28 - 8);
}

TEST(Placement, NothingToShowUnderTheItem) {
    Placement::Input input = at(Place::automatic);
    input.sinceClose = 0.2;  // still closing
    auto result = Placement::layout(input);
    EXPECT_EQ(result->window, Window::leave);
    EXPECT_FALSE(result->anchor.maxHeight);
    input.sinceClose = 0.5;
    result = Placement::layout(input);
    EXPECT_EQ(result->window, Window::orderOut);
}

TEST(Placement, UnknownItemHangsFromTheMiddleOfTheTopPanel) {
    // Opened by the shortcut before the tray said where its icon is.
    Placement::Input input = at(Place::automatic);
    input.item.reset();
    input.isOpen = true;
    const auto result = Placement::layout(input);
    EXPECT_FALSE(result->anchor.isNotch);
    EXPECT_EQ(result->window, Window::show);
    EXPECT_EQ(result->frame, QRect(720 - 240, 24 + 4, 480, 800));
    EXPECT_EQ(result->anchor.iconOffset, 0);
}

TEST(Placement, BothHangsFromTheItemOnlyWhileOpenedFromIt) {
    Placement::Input input = at(Place::both);
    input.fromItem = true;
    input.isOpen = true;
    auto result = Placement::layout(input);
    EXPECT_TRUE(result->fromItem);
    EXPECT_FALSE(result->anchor.isNotch);
    EXPECT_TRUE(result->wantsItem);

    input.isOpen = false;
    input.sinceClose = 0.3;
    result = Placement::layout(input);
    EXPECT_TRUE(result->fromItem);
    input.sinceClose = 0.5;
    result = Placement::layout(input);
    EXPECT_FALSE(result->fromItem);
    EXPECT_TRUE(result->anchor.isNotch);

    // Any other place forgets it.
    input = at(Place::notch);
    input.fromItem = true;
    input.isOpen = true;
    EXPECT_FALSE(Placement::layout(input)->fromItem);
}

TEST(Anchor, LayingOutTwiceNotifiesNothing) {
    Anchor anchor;
    QSignalSpy isNotch(&anchor, &Anchor::isNotchChanged), notch(&anchor, &Anchor::notchChanged),
        maxHeight(&anchor, &Anchor::maxHeightChanged), offset(&anchor, &Anchor::iconOffsetChanged);
    const auto result = Placement::layout(at(Place::notch));
    anchor.apply(result->anchor);
    EXPECT_EQ(isNotch.count(), 1);
    EXPECT_EQ(notch.count(), 1);
    EXPECT_EQ(maxHeight.count(), 1);
    EXPECT_EQ(offset.count(), 0);  // 0 already
    anchor.apply(Placement::layout(at(Place::notch))->anchor);
    EXPECT_EQ(isNotch.count() + notch.count() + maxHeight.count() + offset.count(), 3);
    EXPECT_TRUE(anchor.isNotch());
    EXPECT_EQ(anchor.notch(), QSizeF(160, 24));
    EXPECT_EQ(anchor.maxHeight(), 820);

    // An update that leaves fields out keeps them.
    anchor.apply(AnchorUpdate{false, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_FALSE(anchor.isNotch());
    EXPECT_EQ(anchor.maxHeight(), 820);
}

// A new icon reports (0, 0) before its tray has placed it: the panel does not hang at the corner.
TEST(Placement, AnIconAtTheOriginIsNotPlacedYet) {
    EXPECT_FALSE(Placement::isPlaced(QRect(0, 0, 24, 24)));
    EXPECT_FALSE(Placement::isPlaced(QRect()));
    EXPECT_FALSE(Placement::isPlaced(QRect(1300, 0, 0, 0)));
    EXPECT_TRUE(Placement::isPlaced(QRect(1300, 0, 24, 24)));
    EXPECT_TRUE(Placement::isPlaced(QRect(0, 876, 24, 24)));
}

// Two screens side by side, the primary one on the right with a bottom panel: the menu of an icon
// in that panel opens above the icon, on its screen.
TEST(Placement, TheMenuOpensOnTheIconsScreen) {
    const std::vector<Placement::Screen> screens{
        {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1410)},
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}};
    const QSize menu(180, 90);
    struct Case {
        QRect icon;
        QPoint point;
    };
    for (const Case c : {
             // Bottom right of the right screen: above the icon, held inside the screen.
             Case{QRect(4440, 1413, 24, 24), QPoint(4480 - 180, 1413 - 6 - 90)},
             // Top of the right screen: 6 below the icon.
             Case{QRect(3000, 0, 24, 24), QPoint(3000, 30)},
             // Bottom of the left screen, whose free part reaches its edge.
             Case{QRect(100, 1056, 24, 24), QPoint(100, 1056 - 6 - 90)},
         }) {
        const QPoint at = Placement::menuPoint(c.icon, menu, screens);
        EXPECT_EQ(at, c.point) << c.icon.x() << ", " << c.icon.y();
        bool onIconsScreen = false;
        for (const auto& screen : screens)
            if (screen.frame.contains(c.icon.center()))
                onIconsScreen = screen.frame.contains(QRect(at, menu));
        EXPECT_TRUE(onIconsScreen) << c.icon.x() << ", " << c.icon.y();
    }
}

}  // namespace
}  // namespace brindlecap
