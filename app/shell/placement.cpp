/*
 * Works out where the island's window goes and how large it is from plain values, without touching
 * any window. `layout` first asks whether the panel can hang under the status item (`canHang`),
 * then whether it belongs at the notch (`atNotch`), and builds either a frame centred at the top
 * of the primary screen or one hanging under the item. The other helpers place the item's menu and
 * guess the item's rectangle from a click. A rectangle's screen is the one whose frame holds its
 * centre, else the first (primary) one.
 */
#include "shell/placement.h"

#include <algorithm>
#include <cmath>

#include "shell/island_geometry.h"

namespace brindlecap {

namespace {

constexpr double kKeepsOpenSize = 0.5;  // seconds the window keeps its open size after a close
constexpr double kClosing = 0.4;        // seconds the closing animation needs on screen
constexpr int kMenuGap = 6;             // between the status item's icon and its menu

// Callers must pass at least one screen: `front()` on an empty list is undefined, so `canHang`,
// `menuPoint` and `layout` check for an empty list before they get here.
const Placement::Screen& screenOf(const std::vector<Placement::Screen>& screens,
                                  const QRect& item) {
    for (const auto& screen : screens)
        if (screen.frame.contains(item.center())) return screen;
    return screens.front();
}

}  // namespace

bool Placement::atNotch(Place place, bool canHang) {
    return place == Place::notch || place == Place::both || !canHang;
}

bool Placement::canHang(const Input& input) {
    if (!input.trayAvailable || input.itemPending || input.screens.empty()) return false;
    if (!input.item) return true;
    const QRect& frame = screenOf(input.screens, *input.item).frame;
    // Example: on a 1080-high screen at top 0, an icon centred at y 12 is above 540 and can hang,
    // while one at y 1068 cannot.
    return input.item->center().y() < frame.top() + frame.height() / 2;
}

QRect Placement::hangsFrom(const Input& input) {
    if (input.item) return *input.item;
    const Screen& screen = input.screens.front();
    const int centre = screen.frame.left() + screen.frame.width() / 2;
    return QRect(centre - 12, screen.frame.top(), 24,
                 std::max(0, screen.available.top() - screen.frame.top()));
}

QRect Placement::itemAtPointer(const QPoint& pointer, const std::vector<Screen>& screens) {
    for (const Screen& screen : screens) {
        if (!screen.frame.contains(pointer)) continue;
        const QRect& frame = screen.frame;
        const QRect& free = screen.available;
        // Above the free part means inside a top panel: the item is taken as a 24-wide strip
        // spanning that panel's height under the pointer.
        if (pointer.y() < free.top())
            return QRect(pointer.x() - 12, frame.top(), 24, free.top() - frame.top());
        if (pointer.y() > free.bottom())
            return QRect(pointer.x() - 12, free.bottom() + 1, 24, frame.bottom() - free.bottom());
    }
    // The pointer in no panel, or on no screen: the item is the pointer's own 1×1 rectangle.
    return QRect(pointer, QSize(1, 1));
}

bool Placement::isPlaced(const QRect& icon) {
    return icon.isValid() && !icon.isEmpty() && icon.topLeft() != QPoint(0, 0);
}

QPoint Placement::menuPoint(const QRect& icon, const QSize& menu,
                            const std::vector<Screen>& screens) {
    if (screens.empty()) return {icon.left(), icon.bottom() + 1 + kMenuGap};
    const QRect& free = screenOf(screens, icon).available;
    int y = icon.bottom() + 1 + kMenuGap;
    // Example: an icon from 1050 to 1079 with the free part ending at 1049 gives 1086, which does
    // not fit, so a 300-high menu goes to 1050 − 6 − 300 = 744.
    if (y + menu.height() > free.bottom() + 1) y = icon.top() - kMenuGap - menu.height();
    // The `max` keeps the clamp's range valid for a menu taller than the free part: the menu is
    // then pinned to the free top.
    y = std::clamp(y, free.top(), std::max(free.top(), free.bottom() + 1 - menu.height()));
    const int x =
        std::clamp(icon.left(), free.left(), std::max(free.left(), free.right() + 1 - menu.width()));
    return {x, y};
}

bool Placement::wantsItem(Place place, bool trayAvailable) {
    switch (place) {
        case Place::menuBar:
        case Place::both:
            return true;
        case Place::automatic:
            return trayAvailable;
        case Place::notch:
            return false;
    }
    return false;
}

QSizeF Placement::drawnNotch(const Screen& screen) {
    const int bar = screen.available.top() - screen.frame.top();
    // With no top panel the bar is 0 and the notch is 24 high; a 50-high panel gives 38.
    return {160, qreal(std::clamp(bar, 24, 38))};
}

qreal Placement::notchMaxHeight(const Screen& screen) {
    // 1080 high gives min(1000, 820) = 820; 768 high gives 688.
    return std::min<qreal>(screen.frame.height() - 80, 820);
}

qreal Placement::underItemX(qreal iconCenter, const QRect& screen) {
    const qreal width = IslandMetrics::windowWidth, margin = IslandMetrics::margin;
    qreal x = iconCenter - width / 2;
    x = std::max(x, screen.left() - margin + 8);
    // Applied after the left bound, so on a screen narrower than the window the right edge
    // decides.
    x = std::min(x, screen.left() + screen.width() - width + margin - 8);
    return x;
}

std::optional<Placement::Result> Placement::layout(const Input& in) {
    if (in.screens.empty()) return std::nullopt;
    Result out;
    const bool hangs = canHang(in);
    const bool notch = atNotch(in.place, hangs);
    out.wantsItem = wantsItem(in.place, in.trayAvailable);

    // A panel opened from the item keeps hanging under it while open and early in its close.
    out.fromItem = in.fromItem;
    // Hanging from the item counts only in `both`, and a closed panel drops it once the window has
    // stopped keeping its open size.
    if (in.place != Place::both)
        out.fromItem = false;
    else if (!in.isOpen && in.sinceClose >= kKeepsOpenSize)
        out.fromItem = false;
    out.anchor.isNotch = notch && !(out.fromItem && hangs);

    if (out.anchor.isNotch) {
        const Screen& screen = in.screens.front();
        const QSizeF size = drawnNotch(screen);
        const int top = in.belowPanels ? screen.available.top() : screen.frame.top();
        // Hanging below a top panel shortens the greatest height by that panel's height.
        const qreal maxHeight = notchMaxHeight(screen) - (top - screen.frame.top());
        out.anchor.notch = size;
        out.anchor.iconOffset = 0;
        out.anchor.maxHeight = maxHeight;
        const bool large = in.isOpen || in.hasSignal || in.sinceClose < kKeepsOpenSize;
        const QSizeF window = large ? QSizeF(IslandMetrics::windowWidth, maxHeight)
                                    : QSizeF(2 * in.glanceSide + size.width() + 40, size.height());
        const qreal centre = screen.frame.left() + screen.frame.width() / 2.0;
        out.window = Window::show;
        out.frame = QRect(int(std::lround(centre - window.width() / 2)), top,
                          int(std::lround(window.width())), int(std::lround(window.height())));
        return out;
    }

    if (in.isOpen || in.hasSignal) {
        const QRect item = hangsFrom(in);
        const Screen& screen = screenOf(in.screens, item);
        const qreal iconCenter = item.left() + item.width() / 2.0;
        const qreal x = underItemX(iconCenter, screen.frame);
        const int top = item.top() + item.height() + 4;
        const int bottom = screen.available.top() + screen.available.height();
        // The panel starts 4 below the item and ends 8 above the free part's bottom, capped at
        // 800.
        const qreal maxHeight = std::min<qreal>(bottom - top - 8, 800);
        // Zero while the window is centred on the icon. Once `underItemX` has pushed the window in
        // from a screen edge, this gives the icon's distance from the window's centre.
        out.anchor.iconOffset = iconCenter - (x + IslandMetrics::windowWidth / 2);
        out.anchor.maxHeight = maxHeight;
        out.window = Window::show;
        out.frame = QRect(int(std::lround(x)), top, int(IslandMetrics::windowWidth),
                          int(std::lround(maxHeight)));
        return out;
    }

    // Nothing to show under the item; a closing island stays until its animation is over.
    out.window = in.sinceClose > kClosing ? Window::orderOut : Window::leave;
    return out;
}

}  // namespace brindlecap
