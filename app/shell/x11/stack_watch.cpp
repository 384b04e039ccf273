/*
 * Watches stacking changes on the root over a connection of its own and answers whether a desktop
 * panel covers a window. The constructor interns the EWMH atoms and selects substructure
 * notifications on the root. It then emits restacked once per batch that holds a configure, map or
 * circulate notification. A missing root or dock atom, or a refused selection, leaves it not
 * watching. dockAbove walks the root's children above the window's top-level and asks isPanel of
 * each viewable, output-capable one that overlaps the area. The window that has the keyboard is
 * skipped.
 */
#include "shell/x11/stack_watch.h"

#include <xcb/xcb.h>

#include <algorithm>

#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

using X11::Reply;

StackWatch::StackWatch(QObject* parent) : QObject(parent) {
    xcb_connection_t* c = connection_.get();
    if (!c) return;
    root_ = X11::rootWindow(c);
    type_ = X11::atom(c, "_NET_WM_WINDOW_TYPE");
    dock_ = X11::atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    state_ = X11::atom(c, "_NET_WM_STATE");
    sticky_ = X11::atom(c, "_NET_WM_STATE_STICKY");
    desktop_ = X11::atom(c, "_NET_WM_DESKTOP");
    wmState_ = X11::atom(c, "WM_STATE");
    // SubstructureNotify on the root reports configure, map and circulate events of its direct
    // children, which are the top-level windows and frames.
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    // The request is checked, so the watch starts only when the server accepted the selection.
    if (!root_ || !type_ || !dock_ ||
        Reply<xcb_generic_error_t>(xcb_request_check(
            c, xcb_change_window_attributes_checked(c, root_, XCB_CW_EVENT_MASK, mask)))) {
        connection_.close();
        return;
    }
    connection_.watch(
        [](const xcb_generic_event_t& event) {
            // Bit 0x80 marks events sent by another client; masking it off counts those as well.
            switch (event.response_type & 0x7f) {
                case XCB_CONFIGURE_NOTIFY:
                case XCB_MAP_NOTIFY:
                case XCB_CIRCULATE_NOTIFY:
                    return true;
                default:
                    return false;
            }
        },
        [this] { Q_EMIT restacked(); });
}

bool StackWatch::isPanel(std::uint32_t window, int depth) const {
    xcb_connection_t* c = X11::connection();
    // Reads up to 32 values; a missing property, or one of another type, gives an empty list.
    const auto property = [c, window](std::uint32_t name, std::uint32_t type) {
        return X11::property32(c, window, name, type, 32);
    };
    const auto has = [](const std::vector<std::uint32_t>& values, std::uint32_t value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    const auto types = property(type_, XCB_ATOM_ATOM);
    const auto states = property(state_, XCB_ATOM_ATOM);
    const auto desktop = property(desktop_, XCB_ATOM_CARDINAL);
    // Typed a dock, or kept on every workspace (IceWM's task bar says only that).
    if (has(types, dock_) || has(states, sticky_) || has(desktop, 0xFFFFFFFF)) return true;
    // An application's window (the window manager gives it a state), not a frame.
    if (!types.empty() || !property(wmState_, wmState_).empty() || depth == 0) return false;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index)
        if (isPanel(children[index], depth - 1)) return true;
    return false;
}

bool StackWatch::dockAbove(std::uint32_t window, const QRect& area) const {
    // Asked on the application's connection: replies read on the watched one would hold back the
    // events that came meanwhile until the next one arrives.
    xcb_connection_t* c = X11::connection();
    // Without a watch the atoms and root may never have been set, so no panel is reported.
    if (!c || !window || !isWatching()) return false;
    const xcb_window_t top = X11::topLevelOf(c, window);
    if (!top) return false;
    const xcb_window_t active = X11::activeWindow();
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());  // bottom to top
    const int count = xcb_query_tree_children_length(tree.get());
    // Finds top among the root's children; the windows after it are stacked above it. If top is
    // not among them, index ends at count and the loop below does not run.
    int index = 0;
    while (index < count && children[index] != top) ++index;
    for (++index; index < count; ++index) {
        const xcb_window_t other = children[index];
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, other), nullptr));
        // Unmapped and input-only windows show nothing, so they cannot cover the area.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        // The geometry is relative to the parent, here the root, so it can be compared with `area`
        // in screen pixels.
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, other), nullptr));
        if (!geometry ||
            !QRect(geometry->x, geometry->y, geometry->width, geometry->height).intersects(area))
            continue;
        // The window with the keyboard was raised by its user; a panel raised by a click does not
        // take it.
        if (X11::topLevelOf(c, active) == other) continue;
        // A depth of 2 lets the search reach a client two levels inside a frame.
        if (isPanel(other, 2)) return true;
    }
    return false;
}

}  // namespace brindlecap
