#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace brindlecap::X11 {

// The root window of the screen that $DISPLAY names (":0.1" is screen 1), on a connection to that
// display; 0 when the connection has no such screen.
std::uint32_t rootWindow(xcb_connection_t* connection);

}  // namespace brindlecap::X11
