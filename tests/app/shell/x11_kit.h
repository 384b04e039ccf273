#pragma once
// Small X11 look-ups and actions for the checks that run under Xvfb, some with openbox.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap::x11_kit {

inline xcb_atom_t atom(const char* name) {
    return X11::atom(X11::connection(), name);
}

inline xcb_window_t root() {
    return X11::rootWindow(X11::connection());
}

// The 32-bit values of a window's property, as the server holds them now.
inline std::vector<std::uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type) {
    xcb_connection_t* c = X11::connection();
    const X11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(name), type, 0, 64), nullptr));
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
}

inline std::vector<std::uint32_t> property(QWidget& window, const char* name, xcb_atom_t type) {
    return property(xcb_window_t(window.winId()), name, type);
}

inline bool contains(const std::vector<std::uint32_t>& values, const char* name) {
    const xcb_atom_t wanted = atom(name);
    for (const std::uint32_t value : values)
        if (value == wanted) return true;
    return false;
}

// Whether a window manager has taken the screen.
inline bool managed() {
    return property(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).size() == 1;
}

// Whether the window is out of the window manager's hands (override-redirect).
inline bool overrideRedirect(QWidget& window) {
    xcb_connection_t* c = X11::connection();
    const X11::Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window.winId())), nullptr));
    return reply && reply->override_redirect;
}

// Waits for the window manager, once per program. It announces itself before it is done starting,
// and a window mapped meanwhile is never managed: give it a moment more.
inline bool waitForManager() {
    static bool ready = false;
    if (ready) return true;
    if (!QTest::qWaitFor(managed, 10000)) return false;
    QTest::qWait(500);
    return ready = true;
}

// Where the window really is on the screen.
inline QPoint onScreen(QWidget& window) {
    xcb_connection_t* c = X11::connection();
    const X11::Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window.winId()), root(), 0, 0), nullptr));
    return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
}

// The window manager's frame around a client window: its child of the root.
inline xcb_window_t frameOf(xcb_window_t window) {
    xcb_connection_t* c = X11::connection();
    for (int depth = 0; depth < 16; ++depth) {
        const X11::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == tree->root) return window;
        window = tree->parent;
    }
    return window;
}

// Where a client window's frame lies in the stacking order: higher is nearer the top; -1 when it
// is not a child of the root.
inline int stackingIndex(xcb_window_t window) {
    xcb_connection_t* c = X11::connection();
    const xcb_window_t frame = frameOf(window);
    const X11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr));
    if (!tree) return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index)
        if (children[index] == frame) return index;
    return -1;
}

// The windows stacked above the client window's frame that are on the screen and cover part of
// `area` (on the screen).
inline std::vector<xcb_window_t> coveringAbove(xcb_window_t window, const QRect& area) {
    xcb_connection_t* c = X11::connection();
    const xcb_window_t frame = frameOf(window);
    const X11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr));
    std::vector<xcb_window_t> above;
    if (!tree) return above;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int index = 0;
    while (index < count && children[index] != frame) ++index;
    for (++index; index < count; ++index) {
        const X11::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[index]),
                                            nullptr));
        const X11::Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[index]), nullptr));
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        if (QRect(geometry->x, geometry->y, geometry->width, geometry->height).intersects(area))
            above.push_back(children[index]);
    }
    return above;
}

inline void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

inline void click(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// Another application's window on the same display: a connection of its own, a plain top-level
// window the window manager frames and focuses on a click. Mapped at once unless told otherwise,
// so that properties the window manager reads at the map can be set first.
class OtherWindow {
public:
    explicit OtherWindow(const QRect& frame, const char* name = "other", bool mapped = true)
        : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, std::int16_t(frame.x()),
                          std::int16_t(frame.y()), std::uint16_t(frame.width()),
                          std::uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(std::strlen(name)), name);
        // Where it asked to be (USPosition, USSize): the window manager places it there.
        std::uint32_t hints[18] = {1 | 2};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        if (mapped) map();
        xcb_flush(c_);
    }
    ~OtherWindow() { xcb_disconnect(c_); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    std::uint32_t id() const { return id_; }

    void map() {
        xcb_map_window(c_, id_);
        xcb_flush(c_);
    }
    // Asks to be stacked above every other window.
    void raise() {
        const std::uint32_t values[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_STACK_MODE, values);
        xcb_flush(c_);
    }
    // Replaces a property of 32-bit values.
    void set(const char* name, xcb_atom_t type, const std::vector<std::uint32_t>& values) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, X11::atom(c_, name), type, 32,
                            std::uint32_t(values.size()), values.data());
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t id_ = 0;
};

// The requests applications send the window manager through the root (client messages), as a
// pager sees them: heard from construction on.
class RootMessages {
public:
    RootMessages() : c_(xcb_connect(nullptr, nullptr)) {
        // The toolkit sends its own to those who listen for the root's structure.
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(c_, X11::rootWindow(c_), XCB_CW_EVENT_MASK, mask);
        xcb_flush(c_);
    }
    ~RootMessages() { xcb_disconnect(c_); }
    RootMessages(const RootMessages&) = delete;
    RootMessages& operator=(const RootMessages&) = delete;

    // The 32-bit values of every message of `type` about `window` heard so far.
    std::vector<std::vector<std::uint32_t>> about(xcb_window_t window, const char* type) {
        const xcb_atom_t wanted = X11::atom(c_, type);
        while (X11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            heard_.push_back(*message);
        }
        std::vector<std::vector<std::uint32_t>> found;
        for (const xcb_client_message_event_t& message : heard_)
            if (message.window == window && message.type == wanted)
                found.emplace_back(message.data.data32, message.data.data32 + 5);
        return found;
    }

private:
    xcb_connection_t* c_;
    std::vector<xcb_client_message_event_t> heard_;
};

}  // namespace brindlecap::x11_kit
