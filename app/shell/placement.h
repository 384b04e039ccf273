#pragma once

#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <limits>
#include <optional>
#include <vector>

#include "look/anchor.h"
#include "model/app_model.h"

namespace brindlecap {

// Where the island's window goes and how large it is, decided from plain values: around the
// drawn notch at the top centre of the primary screen, or hanging under the status item.
struct Placement {
    // Where the user wants the island.
    using Place = AppModel::Place;

    struct Screen {
        QRect frame;      // the whole screen
        QRect available;  // without the desktop's panels
    };

    struct Input {
        Place place = Place::automatic;
        bool trayAvailable = true;  // a system tray can show the status item
        bool isOpen = false;
        bool hasSignal = false;
        double sinceClose = std::numeric_limits<double>::infinity();  // seconds
        bool fromItem = false;        // opened from the status item (matters in `both`)
        std::vector<Screen> screens;  // the primary screen first
        // The status item's icon, or the pointer at the click; none until known.
        std::optional<QRect> item;
        // A tray just came, or the item was just added, and the icon has no place yet: it may
        // never show, or show at the bottom, so the island does not hang under it meanwhile.
        bool itemPending = false;
        qreal glanceSide = 42;  // IslandMetrics::side of the glance
        // The desktop's panels stay above every window of ours (weston's): the island at the notch
        // hangs from the top of the screen's free part, below the panel along the top.
        bool belowPanels = false;
    };

    enum class Window { show, orderOut, leave };

    struct Result {
        bool wantsItem = false;  // the status item should exist
        bool fromItem = false;
        AnchorUpdate anchor;
        Window window = Window::leave;
        QRect frame;  // where the window goes when shown
    };

    // Nothing when there is no screen: nothing changes then.
    static std::optional<Result> layout(const Input& input);

    // Whether the island belongs at the notch. No Linux screen has a notch: the island draws one
    // in `notch` and `both`, and wherever it cannot hang under the status item.
    static bool atNotch(Place place, bool canHang);
    // Whether the panel can hang under the status item: a tray shows it, its place is not pending,
    // and it does not sit in the lower half of its screen (a bottom panel leaves no room below it).
    static bool canHang(const Input& input);
    // Where the panel hangs from: the status item's icon, or while its place is not known, the
    // middle of the primary screen's top panel.
    static QRect hangsFrom(const Input& input);
    // The status item's place taken from the pointer at a click on it (a tray that does not say
    // where its icons are): across the whole panel the pointer is in, else the pointer itself.
    static QRect itemAtPointer(const QPoint& pointer, const std::vector<Screen>& screens);
    // Whether a tray has placed the status item's icon: a rectangle at (0, 0) is a new icon's
    // before the tray has placed it.
    static bool isPlaced(const QRect& icon);
    // Where the status item's menu of `menu` size pops up from its icon: 6 below it, or 6 above it
    // where the icon's screen has no room below, held inside that screen's free part (a point off
    // every screen would put the menu on another one).
    static QPoint menuPoint(const QRect& icon, const QSize& menu, const std::vector<Screen>& screens);
    // Whether the status item is shown: where the place asks for it, and in `automatic`
    // whenever a tray can show it.
    static bool wantsItem(Place place, bool trayAvailable);
    // The notch drawn at the top centre: 160 wide, as high as the top panel held to 24...38.
    static QSizeF drawnNotch(const Screen& screen);
    // The open panel's greatest height at the notch.
    static qreal notchMaxHeight(const Screen& screen);
    // The window's left edge under an icon centred at `iconCenter`: the island keeps at least 8
    // inside the screen's edges, the right edge winning.
    static qreal underItemX(qreal iconCenter, const QRect& screen);
};

}  // namespace brindlecap
