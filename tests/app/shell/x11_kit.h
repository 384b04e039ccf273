#pragma once
// Small X11 look-ups for the checks that run under Xvfb.
#include <xcb/xcb.h>

#include "shell/x11_root.h"
#include "shell/x11_window.h"

namespace brindlecap::x11_kit {

inline xcb_atom_t atom(const char* name) {
    return X11::atom(X11::connection(), name);
}

}  // namespace brindlecap::x11_kit
