#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace brindlecap::X11 {

// An xcb reply (or event, or error), freed with the C allocator as xcb asks.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The atom named `name` (made if the server has none yet); 0 when the server does not answer.
std::uint32_t atom(xcb_connection_t* connection, const char* name);

// The screen number $DISPLAY names (":0.1" is screen 1; 0 when it names none).
int screenNumber();

// The root window of the screen that $DISPLAY names (":0.1" is screen 1), on a connection to that
// display; 0 when the connection has no such screen.
std::uint32_t rootWindow(xcb_connection_t* connection);

// The window that owns `selection` now; 0 when none does, or the server does not answer.
std::uint32_t selectionOwner(xcb_connection_t* connection, std::uint32_t selection);

// The selection a system tray owns on the screen that $DISPLAY names (_NET_SYSTEM_TRAY_S<screen>);
// 0 when the server does not answer.
std::uint32_t traySelection(xcb_connection_t* connection);

// The values of a 32-bit property of `window` of `type` (at most `most` of them); none when the
// window has no such property, or the server does not answer.
std::vector<std::uint32_t> property32(xcb_connection_t* connection, std::uint32_t window,
                                      std::uint32_t name, std::uint32_t type, std::uint32_t most);

// Sends the window manager a message about `window` (an EWMH request of `type` with up to five
// values), as the root's substructure listeners take them.
void sendToRoot(xcb_connection_t* connection, std::uint32_t root, std::uint32_t window,
                const char* type, std::initializer_list<std::uint32_t> data);

// The window the window manager says is active (_NET_ACTIVE_WINDOW); 0 when none is, or off X11.
std::uint32_t activeWindow();

// The window that has the X server's input focus now, whatever the window manager or the toolkit
// have heard of it yet; 0 when none does, or off X11.
std::uint32_t inputFocus();

// Asks the window manager to activate `window`, one of the application's, for a user's action at
// `time` (the X server's time): the window's _NET_WM_USER_TIME becomes that time, and the request
// carries it, as an application's (source 1) with the active window named.
void activate(std::uint32_t window, std::uint32_t time);

// Gives the keyboard back to `window` (a window another application showed before ours took the
// focus) through the window manager; with none, to whatever lies under the pointer. `direct` also
// sets the X focus itself: where the focus was taken out of the window manager's sight, and the
// manager still counts `window` as active and so does nothing. Off X11, nothing.
void giveFocusTo(std::uint32_t window, bool direct = false);

// The name the window manager gives itself (the _NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK
// window); empty when none says, or off X11.
std::string windowManagerName();

// Holds the keyboard for `window` as a menu does: every key comes to the application, to the
// window of its own that has the focus, else to `window`. False when the server refuses (the
// window is not on the screen yet, or another client holds the keyboard).
bool grabKeyboard(std::uint32_t window);
void ungrabKeyboard();

// The child of the root that holds `window` on that connection: the window manager's frame around
// it, or the window itself; 0 when the server does not answer.
std::uint32_t topLevelOf(xcb_connection_t* connection, std::uint32_t window);

// Asks for `window` to be stacked above its siblings: of the X server, and of the window manager
// as a pager asks.
void raiseWindow(std::uint32_t window);

// Restacks `window` (one the window manager does not manage) just below the top-level window
// (its frame, where the manager gives it one) that holds `other`. False while `other` is not on the
// screen yet.
bool stackBelow(std::uint32_t window, std::uint32_t other);

// Whether the window manager manages the window (it lists it among its clients); false off X11. A
// manager may leave a dock to itself (bspwm): it neither stacks nor activates it then.
bool isManaged(std::uint32_t window);

// Gives the X input focus to a window directly, once it is on the screen: one of the application's
// that the window manager does not manage or will not activate, or another application's that
// the manager will not activate again (it still counts it as active).
void focusWindow(std::uint32_t window);

}  // namespace brindlecap::X11
