/*
 * Implements the X11 window helpers over the xcb connection that Qt's xcb platform already holds,
 * so each helper does nothing, or returns an empty result, when connection() gives null. Window
 * ids come from winId(), which makes the native window if it does not exist yet. Property writes
 * and requests are flushed at once, and reads block on their reply, which Reply frees. Rectangles
 * pass from the toolkit's pixels to the server's through deviceRect, which scales about a screen's
 * origin, and freePart maps them back the other way. Atom, root and selection lookups come from
 * x11_root.h.
 */
#include "shell/x11/x11_window.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/x11/x11_root.h"

namespace brindlecap {

namespace X11 {

// Null when no QGuiApplication exists or the platform is not xcb, since nativeInterface then gives
// null; the helpers below rely on that null to do nothing.
xcb_connection_t* connection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool markAsPanel(QWidget& window) {
    // Interns every atom first, then replaces the type, state and desktop properties outright
    // (PROP_MODE_REPLACE), so a second call leaves the same values rather than adding states.
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow()) return false;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    std::vector<xcb_atom_t> states;
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                             "_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE"})
        states.push_back(atom(c, name));
    // In EWMH terms, 0xFFFFFFFF as _NET_WM_DESKTOP means every desktop.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
    // No decoration in the managers' older terms too (flags: decorations given; none).
    const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
    const uint32_t noDecoration[5] = {2, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, noDecoration);
    // Flushed so the properties reach the server now rather than waiting in xcb's buffer for the
    // next request.
    xcb_flush(c);
    return true;
}

void keepPanelType(QWidget& window) {
    if (!connection() || !window.isWindow()) return;
    // winId() makes the native window and its QWindow, so windowHandle() below is not null.
    window.winId();
    // The xcb platform's own window-type property; 0x4 is its dock type.
    constexpr int dock = 0x4;
    window.windowHandle()->setProperty("_q_xcb_wm_window_type", dock);
}

bool stretchesDocks(std::string_view managerName) {
    return managerName == "i3" || managerName == "Weston WM";
}

int hiddenTopPanel(std::string_view managerName) {
    return managerName == "Weston WM" ? 32 : 0;
}

std::optional<QRect> workArea() {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root) return std::nullopt;
    // Takes the current desktop's number, or 0 when the manager gives none, and the areas of at
    // most 64 desktops (four values each).
    const auto desktops =
        property32(c, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    const std::uint32_t desktop = desktops.empty() ? 0 : desktops.front();
    const auto areas = property32(c, root, atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4 * 64);
    // Four values per desktop: x, y, width, height.
    const std::size_t at =
        4 * std::size_t(desktop) + 4 <= areas.size() ? 4 * std::size_t(desktop) : 0;
    // Fewer than four values in all, as when the root has no such property, gives none.
    if (areas.size() < at + 4) return std::nullopt;
    const QRect area{int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3])};
    if (area.isEmpty()) return std::nullopt;
    return area;
}

QRect freePart(const QRect& frame, qreal ratio, const QRect& workArea) {
    const QPoint origin = frame.topLeft();
    // Maps the screen's frame to device pixels about its own top-left, clips it there, and divides
    // the clipped offset and size back. Example: frame (1920,0,1280x800) at ratio 2 is
    // (1920,0,2560x1600); a work area starting at y 64 clips it to (1920,64,2560x1536), which maps
    // back to (1920,32,1280x768).
    const QRect device = deviceRect(frame, origin, ratio) & workArea;
    if (device.isEmpty()) return frame;
    const QPointF corner = QPointF(origin) + QPointF(device.topLeft() - origin) / ratio;
    return QRect(corner.toPoint(), (QSizeF(device.size()) / ratio).toSize());
}

QRect serverGeometry(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow() || !window.windowHandle()) return {};
    const auto id = xcb_window_t(window.winId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    // The geometry's x and y are relative to the parent, which may be a frame, so the place comes
    // from translating the window's origin to the root instead.
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, rootWindow(c), 0, 0), nullptr));
    if (!geometry || !origin) return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

int serverBorder(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow() || !window.windowHandle()) return 0;
    const auto id = xcb_window_t(window.winId());
    // On the window itself, or on the frame the window manager put it in; a frame larger than the
    // window holds a title bar or a shadow's margin round it (weston decorates every window).
    int border = 0;
    // Example: a 400x300 window in a 410x330 frame with no server borders gives max(0, 10, 30) =
    // 30.
    const xcb_window_t frame = topLevelOf(c, id);
    const Reply<xcb_get_geometry_reply_t> own(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    // No second query when the window is its own top-level or topLevelOf got no answer.
    const Reply<xcb_get_geometry_reply_t> outer(
        frame && frame != id ? xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr)
                             : nullptr);
    if (own) border = own->border_width;
    if (outer) border = std::max<int>(border, outer->border_width);
    // Because border starts at 0, a frame smaller than the window can never make the result
    // negative.
    if (own && outer)
        border = std::max(
            {border, int(outer->width) - int(own->width), int(outer->height) - int(own->height)});
    return border;
}

void leaveFrame(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow() || !window.windowHandle()) return;
    const auto id = xcb_window_t(window.winId());
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr));
    // Nothing to do when the window already sits on the root or the tree query failed.
    if (!tree || tree->parent == tree->root) return;
    // Reparents at the window's own geometry in device pixels, so it lands where the toolkit
    // believes it is.
    const QRect at = toDevice(window, window.geometry());
    xcb_reparent_window(c, id, tree->root, std::int16_t(at.x()), std::int16_t(at.y()));
    xcb_flush(c);
}

QRect toDevice(const QWidget& window, const QRect& frame) {
    const QScreen* screen = window.screen();
    // Without a screen the frame comes back unscaled.
    if (!screen) return frame;
    return deviceRect(frame, screen->geometry().topLeft(), screen->devicePixelRatio());
}

void setFrame(QWidget& window, const QRect& frame) {
    xcb_connection_t* c = connection();
    // Configures the X window directly rather than through QWidget, so the toolkit's own idea of
    // its frame plays no part; empty frames are ignored.
    if (!c || !window.isWindow() || frame.isEmpty()) return;
    const QRect device = toDevice(window, frame);
    // The values follow the order of the mask bits: x, y, width, height.
    const std::uint32_t values[] = {std::uint32_t(device.x()), std::uint32_t(device.y()),
                                    std::uint32_t(device.width()),
                                    std::uint32_t(device.height())};
    xcb_configure_window(c, xcb_window_t(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

std::set<std::uint32_t> applicationWindows() {
    std::set<std::uint32_t> ids;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle()) ids.insert(std::uint32_t(window->winId()));
    return ids;
}

std::optional<QColor> trayForeground() {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    const xcb_window_t owner = selectionOwner(c, traySelection(c));
    if (owner == XCB_NONE) return std::nullopt;
    // Four colours of three 16-bit channels each: normal, error, warning, success.
    const auto rgb =
        property32(c, owner, atom(c, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 12);
    // Only the first three values, the normal colour, are used; a shorter property gives none.
    if (rgb.size() < 3) return std::nullopt;
    // Each value is cut to 16 bits and taken as a 16-bit channel, with full alpha as fromRgba64's
    // default.
    return QColor::fromRgba64(std::uint16_t(rgb[0]), std::uint16_t(rgb[1]), std::uint16_t(rgb[2]));
}

std::optional<QColor> colorAt(const QPoint& point) {
    xcb_connection_t* c = connection();
    const QScreen* screen = QGuiApplication::screenAt(point);
    const xcb_window_t root = rootWindow(c);
    if (!root || !screen) return std::nullopt;
    // The point becomes device pixels on the screen that holds it; one pixel of the root is then
    // read with all planes.
    const QPoint at =
        deviceRect(QRect(point, QSize(1, 1)), screen->geometry().topLeft(), screen->devicePixelRatio())
            .topLeft();
    const Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(at.x()), std::int16_t(at.y()),
                      1, 1, ~0u),
        nullptr));
    // A true-colour pixel of 24 or 32 bits, blue in its lowest byte.
    if (!image || image->depth < 24 || xcb_get_image_data_length(image.get()) < 4 ||
        xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    // With LSB-first order, checked above, bytes 2, 1 and 0 are red, green and blue.
    return QColor(data[2], data[1], data[0]);
}

bool hasCompositor() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    // Asks only for the selection of screen 0.
    return selectionOwner(c, atom(c, "_NET_WM_CM_S0")) != XCB_NONE;
}

}  // namespace X11

QRect deviceRect(const QRect& frame, const QPoint& screenOrigin, qreal ratio) {
    // Scales about screenOrigin, so a screen's top-left stays put and only offsets inside the
    // screen grow. Example: frame (1930,10,100x50) on origin (1920,0) at ratio 1.5 gives
    // (1935,15,150x75).
    const QPointF corner = QPointF(screenOrigin) + QPointF(frame.topLeft() - screenOrigin) * ratio;
    return QRect(corner.toPoint(), (QSizeF(frame.size()) * ratio).toSize());
}

QRegion windowMask(const QPainterPath& outline, bool compositor, const QMarginsF& margins) {
    if (outline.isEmpty()) return {};
    // A rectangle is enough here; toAlignedRect rounds outward, so fractional margins are not cut
    // off.
    if (compositor) return QRegion(outline.boundingRect().marginsAdded(margins).toAlignedRect());
    QRegion region;
    // simplified() merges overlapping subpaths before they become polygons, and winding fill fills
    // each polygon's inside whichever way it runs.
    for (const QPolygonF& polygon : outline.simplified().toFillPolygons())
        region |= QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

}  // namespace brindlecap
