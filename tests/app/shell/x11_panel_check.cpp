// Run under Xvfb: the panel's window properties as the window manager reads them.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <vector>

#include "shell/island_geometry.h"
#include "shell/x11/x11_window.h"
#include "x11_kit.h"

namespace brindlecap {
namespace {

using x11_kit::atom;
using x11_kit::contains;
using x11_kit::property;

TEST(X11Panel, PropertiesSurviveShowing) {
    ASSERT_NE(X11::connection(), nullptr);
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.resize(480, 32);
    panel.winId();
    ASSERT_TRUE(X11::markAsPanel(panel));
    panel.move(480, 0);
    panel.setMask(windowMask(islandOutline(QSizeF(274, 32), true, 12).translated(103, 0), false));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    EXPECT_EQ(property(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
              std::vector<uint32_t>{atom("_NET_WM_WINDOW_TYPE_DOCK")});
    const auto states = property(panel, "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                              "_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE"}) {
        SCOPED_TRACE(state);
        EXPECT_TRUE(contains(states, state));
    }
    EXPECT_EQ(property(panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL),
              std::vector<uint32_t>{0xFFFFFFFF});
}

TEST(X11Panel, CompositorIsTheOwnerOfTheSelection) {
    EXPECT_FALSE(X11::hasCompositor());
    // Stand in for a compositing manager by taking its selection.
    QWidget owner;
    owner.winId();
    xcb_connection_t* c = X11::connection();
    xcb_set_selection_owner(c, xcb_window_t(owner.winId()), atom("_NET_WM_CM_S0"),
                            XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(X11::hasCompositor());
}

TEST(X11Panel, TrayForegroundIsTheSelectionOwnersNormalColour) {
    EXPECT_EQ(X11::trayForeground(), std::nullopt) << "no tray";
    // Stand in for a tray: the owner of the screen's tray selection, without colours first.
    QWidget tray;
    tray.winId();
    xcb_connection_t* c = X11::connection();
    const auto window = xcb_window_t(tray.winId());
    xcb_set_selection_owner(c, window, atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_EQ(X11::trayForeground(), std::nullopt) << "a tray without colours";
    // Each colour as three 16-bit channels.
    const std::uint32_t colours[12] = {
        0x1111, 0x2222, 0x3333,  // normal
        0xffff, 0,      0,       // error
        0xffff, 0xffff, 0,       // warning
        0,      0xffff, 0,       // success
    };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom("_NET_SYSTEM_TRAY_COLORS"),
                        XCB_ATOM_CARDINAL, 32, 12, colours);
    xcb_flush(c);
    EXPECT_EQ(X11::trayForeground(), QColor::fromRgba64(0x1111, 0x2222, 0x3333));
}

}  // namespace
}  // namespace brindlecap
