#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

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

// The root window of the screen that $DISPLAY names (":0.1" is screen 1), on a connection to that
// display; 0 when the connection has no such screen.
std::uint32_t rootWindow(xcb_connection_t* connection);

// The window the window manager says is active (_NET_ACTIVE_WINDOW); 0 when none is, or off X11.
std::uint32_t activeWindow();

// The window that has the X server's input focus now, whatever the window manager or the toolkit
// have heard of it yet; 0 when none does, or off X11.
std::uint32_t inputFocus();

// Gives the keyboard back to `window` (a window another application showed before ours took the
// focus) through the window manager; with none, to whatever lies under the pointer. Off X11,
// nothing.
void giveFocusTo(std::uint32_t window);

}  // namespace brindlecap::X11
