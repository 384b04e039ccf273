#pragma once
// Small X11 look-ups for the checks that run under Xvfb.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "shell/x11_window.h"

namespace brindlecap::x11_kit {

inline xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = X11::connection();
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

}  // namespace brindlecap::x11_kit
