// Run under Xvfb with openbox: the panel at the top centre of the screen, and the window's mask
// letting clicks beside the island through to the window below.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "kit/fakes.h"
#include "shell/desktop_settings.h"
#include "shell/island_view.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"
#include "shell/x11_window.h"
#include "x11_kit.h"

namespace brindlecap {
namespace {

using x11_kit::atom;

xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(X11::connection())).data->root;
}

// Whether a window manager has taken the screen.
bool managed() {
    xcb_connection_t* c = X11::connection();
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool found = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return found;
}

// Where the window really is on the screen.
QPoint onScreen(QWidget& window) {
    xcb_connection_t* c = X11::connection();
    auto* reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window.winId()), root(), 0, 0), nullptr);
    const QPoint point = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    std::free(reply);
    return point;
}

void click(QPoint at) {
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()),
                                                  QString::number(at.y()), "click", "1"});
}

// The desktop under the panel: counts the presses it gets.
class Below : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(X11Island, PlacedAtTheTopCentreAndClickThroughBesideIt) {
    ASSERT_NE(X11::connection(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor(managed, 10000)) << "no window manager";
    // It announces itself before it is done starting: a window mapped meanwhile is never managed.
    QTest::qWait(500);
    EXPECT_FALSE(X11::hasCompositor());
    DesktopSettings::shared().setReduceMotion(true);

    Below below;
    below.setGeometry(0, 0, 1440, 300);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    testkit::Harness harness;
    harness.defaults->setBoolean("didSetup", true);
    harness.defaults->setInteger("place", int(AppModel::Place::notch));
    AppModel& model = harness.model();
    PanelController controller(model);
    int toggles = 0;
    controller.actions.toggle = [&] { ++toggles; };
    Panel& panel = controller.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The screen has no panels of its own: the drawn notch is 24 high.
    const int width = 84 + 160 + 40;
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(panel) == QPoint(720 - width / 2, 0); }))
        << onScreen(panel).x() << ", " << onScreen(panel).y();

    // With a signal the window takes the open size around the smaller island.
    model.signal.set(QStringLiteral("3 servers left running for hours"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.geometry() == QRect(480, 0, 480, 820); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(panel) == QPoint(480, 0); }));
    QTest::qWait(200);

    // Beside the island, inside the window: the click reaches the window below.
    click({500, 150});
    EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses == 1; }, 3000));
    EXPECT_EQ(toggles, 0);
    // On the island: the island's.
    click({720, 12});
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 3000));
    EXPECT_EQ(below.presses, 1);
}

}  // namespace
}  // namespace brindlecap
