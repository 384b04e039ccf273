/*
 * Small xcb helpers for atoms, the screen's root, 32-bit properties and EWMH client messages. The
 * helpers that take no connection use the application's own connection from connection(). When
 * that connection is absent, they do nothing or return 0 or an empty name. The helpers that take a
 * connection let the watchers pass their own. Requests that change the server's state are flushed
 * at once, because no reply follows to push them out.
 */
#include "shell/x11/x11_root.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shell/x11/x11_window.h"

namespace brindlecap::X11 {

std::uint32_t atom(xcb_connection_t* connection, const char* name) {
    // only_if_exists is 0, so an atom that does not exist yet is created; NONE comes back only
    // when there is no reply.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

int screenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name parses DISPLAY, so ":0.1" gives screen 1; when parsing fails, screen 0 is used.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    return screen;
}

std::uint32_t rootWindow(xcb_connection_t* connection) {
    if (!connection) return 0;
    const int screen = screenNumber();
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps through the setup's screens to the one that DISPLAY names; a screen number past the
    // end gives 0.
    for (int index = 0; roots.rem > 0; ++index, xcb_screen_next(&roots))
        if (index == screen) return roots.data->root;
    return 0;
}

std::uint32_t selectionOwner(xcb_connection_t* c, std::uint32_t selection) {
    if (!c || selection == XCB_ATOM_NONE) return XCB_NONE;
    const Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply ? reply->owner : XCB_NONE;
}

std::uint32_t traySelection(xcb_connection_t* c) {
    // For example, screen 0 gives the atom _NET_SYSTEM_TRAY_S0.
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber());
    return atom(c, name.c_str());
}

std::vector<std::uint32_t> property32(xcb_connection_t* c, std::uint32_t window, std::uint32_t name,
                                      std::uint32_t type, std::uint32_t most) {
    // Offset 0 and length `most` count 32-bit units, so at most `most` values are read; delete is
    // 0, so the property is kept.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, most), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: three atoms are 12 bytes, which is 3 values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

namespace {

// The window that the WINDOW property `name` of `window` names; none when it has no such property.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    const auto values = property32(c, window, name, XCB_ATOM_WINDOW, 1);
    return values.empty() ? XCB_NONE : values.front();
}

}  // namespace

void sendToRoot(xcb_connection_t* c, std::uint32_t root, std::uint32_t window, const char* type,
                std::initializer_list<std::uint32_t> data) {
    // Zeroed so that unused data words are 0; EWMH requests carry their arguments in data32.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c, type);
    std::copy(data.begin(), data.end(), message.data.data32);
    // With propagate 0 and the substructure masks, the message goes to clients that select those
    // events on the root, which is where a window manager listens for EWMH requests.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

std::uint32_t activeWindow() {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root) return 0;
    // Reads one WINDOW value from the root; 0 when the manager sets no active window.
    return windowProperty(c, root, atom(c, "_NET_ACTIVE_WINDOW"));
}

std::uint32_t inputFocus() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply ? reply->focus : 0;
}

std::string windowManagerName() {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root) return {};
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t wm = windowProperty(c, root, check);
    // A stale property names a window that is gone or no longer points at itself.
    if (wm == XCB_NONE || windowProperty(c, wm, check) != wm) return {};
    // Reads at most 64 32-bit units, so names of up to 256 bytes come back whole.
    const Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
        c, xcb_get_property(c, 0, wm, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 0, 64),
        nullptr));
    if (!name || name->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                       std::size_t(xcb_get_property_value_length(name.get())));
}

bool grabKeyboard(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return false;
    // owner_events is 1, so keys for the application's own windows still reach them as usual; the
    // grab takes effect at the current server time.
    const Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void ungrabKeyboard() {
    xcb_connection_t* c = connection();
    if (!c) return;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

std::uint32_t topLevelOf(xcb_connection_t* c, std::uint32_t window) {
    xcb_window_t top = window;
    // Climbs parents until reaching the window whose parent is the root, at most 16 levels; a
    // failed query, such as one on window 0, gives 0.
    for (int depth = 0; depth < 16; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree) return 0;
        if (tree->parent == tree->root) break;
        top = tree->parent;
    }
    return top;
}

bool stackBelow(std::uint32_t window, std::uint32_t other) {
    xcb_connection_t* c = connection();
    if (!c || !window || !other) return false;
    // Its frame, or itself.
    const xcb_window_t top = topLevelOf(c, other);
    if (!top) return false;
    // Restacks `window` directly below other's top-level. The server accepts this only when the
    // two are siblings.
    const std::uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(c);
    return true;
}

bool isManaged(std::uint32_t window) {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root || !window) return false;
    // Checks up to 4096 entries of the manager's client list.
    const auto clients = property32(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

void focusWindow(std::uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    // Only a window on the screen can have the focus (one gone meanwhile answers nothing).
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;
    // If the window disappears later, the focus reverts to its parent.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void raiseWindow(std::uint32_t window) {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root || !window) return;
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    // Raises it among its siblings directly; the EWMH request below also reaches managers that
    // restack only when asked.
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    // As a pager asks (source 2): a manager that keeps a dock's place for a client's request
    // (IceWM) obeys this.
    sendToRoot(c, root, window, "_NET_RESTACK_WINDOW", {2, XCB_NONE, XCB_STACK_MODE_ABOVE});
    xcb_flush(c);
}

void activate(std::uint32_t window, std::uint32_t time) {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root || !window) return;
    // Sets _NET_WM_USER_TIME to the same time, so the manager's focus-stealing check sees a user
    // action at that moment.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &time);
    // Source 1 marks an application's request; the data carries the timestamp and the window that
    // is active now.
    sendToRoot(c, root, window, "_NET_ACTIVE_WINDOW", {1, time, activeWindow()});
    xcb_flush(c);
}

void giveFocusTo(std::uint32_t window, bool direct) {
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow(c);
    if (!root) return;
    // Window 0 hands the focus to PointerRoot, so it follows the pointer.
    if (window == 0) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    } else {
        // With `direct`, the focus is set at once, without waiting for the manager to act on the
        // request.
        if (direct) focusWindow(window);
        // An activation request as a pager makes it (source 2): the window manager obeys it.
        sendToRoot(c, root, window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME});
    }
    xcb_flush(c);
}

}  // namespace brindlecap::X11
