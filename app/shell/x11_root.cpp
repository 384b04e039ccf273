/*
 * Finds the root window of $DISPLAY's screen by parsing the display name and walking the
 * connection's screens up to that index.
 */
#include "shell/x11_root.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace brindlecap::X11 {

std::uint32_t rootWindow(xcb_connection_t* connection) {
    if (!connection) return 0;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A $DISPLAY that cannot be parsed falls back to screen 0; host is freed in either case.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; roots.rem > 0; ++index, xcb_screen_next(&roots))
        if (index == screen) return roots.data->root;
    return 0;
}

}  // namespace brindlecap::X11
