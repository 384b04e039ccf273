// Run under Xvfb with openbox, beside other applications' windows: where the keyboard goes when
// the island closes, the file picker over the open panel, and a click on the island while it fades
// out. The panel, its pages and its opener are the application's own, on a model of fakes running
// on real time (the opener's guards count seconds).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <memory>

#include "kit/fakes.h"
#include "look/desktop_settings.h"
#include "look/link_button.h"
#include "pages/page_set.h"
#include "shell/dialog_picker.h"
#include "shell/island_view.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"
#include "shell/panel_opener.h"
#include "x11_kit.h"

namespace brindlecap {
namespace {

using x11_kit::click;
using x11_kit::contains;
using x11_kit::OtherWindow;
using x11_kit::property;
using x11_kit::xdotool;

// Where the island sits, closed at the drawn notch of the 1440-wide screen.
const QPoint island(720, 12);
// Two other applications' windows, side by side below the panel, and a point inside each.
const QRect leftFrame(100, 400, 400, 300), rightFrame(900, 400, 400, 300);
const QPoint inLeft(300, 550), inRight(1100, 550);

bool isActive(std::uint32_t window) {
    return X11::activeWindow() == window;
}

class X11Opener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(X11::connection(), nullptr);
        ASSERT_TRUE(x11_kit::waitForManager()) << "no window manager";
        DesktopSettings::shared().setReduceMotion(true);
        harness.defaults->setBoolean("didSetup", true);
        harness.defaults->setInteger("place", int(AppModel::Place::notch));
        Services services = harness.services();
        services.clock = nullptr;
        services.picker = picker;
        model = std::make_unique<AppModel>(std::move(services));
        controller = std::make_unique<PanelController>(*model);
        addAllPages(controller->pages(), *model, controller->anchor(), desktopPlaceFacts, [] {});
        picker->setOwner(&controller->panel());
        PanelOpener::Desktop desktop = PanelOpener::Desktop::system();
        desktop.quit = [] {};
        opener = std::make_unique<PanelOpener>(*controller, desktop);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel(), 20000));
    }
    void TearDown() override {
        opener.reset();
        controller.reset();
        model.reset();
        DesktopSettings::shared().setReduceMotion(false);
    }

    Panel& panel() { return controller->panel(); }
    std::uint32_t panelWindow() { return std::uint32_t(panel().winId()); }
    // Open with the keyboard.
    bool isOpenWithKeys() { return model->isOpen() && isActive(panelWindow()); }

    testkit::Harness harness;
    std::shared_ptr<DialogPicker> picker = std::make_shared<DialogPicker>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PanelController> controller;
    std::unique_ptr<PanelOpener> opener;
};

TEST_F(X11Opener, AClickInAnotherWindowClosesTheIslandAndLeavesTheKeyboardThere) {
    OtherWindow left(leftFrame, "left"), right(rightFrame, "right");
    click(inLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(left.id()); }));
    click(island);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));

    click(inRight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isOpen(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isActive(right.id()); }));
    QTest::qWait(1000);  // nothing takes it back later either
    EXPECT_TRUE(isActive(right.id()))
        << "active: " << X11::activeWindow() << ", left " << left.id() << ", right " << right.id();
}

TEST_F(X11Opener, EscapeGivesTheKeyboardBackToTheWindowThatHadIt) {
    OtherWindow left(leftFrame, "left"), right(rightFrame, "right");
    click(inLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(left.id()); }));
    // The pointer rests over the other window: the keyboard does not follow it.
    xdotool({"mousemove", QString::number(inRight.x()), QString::number(inRight.y())});
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));

    xdotool({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isOpen(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isActive(left.id()); }));
}

TEST_F(X11Opener, AFocusGrantedLateAfterTheCloseGoesBack) {
    OtherWindow left(leftFrame, "left");
    click(inLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(left.id()); }));
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));

    // Closed, the keyboard goes back; then, before the application has read a single event, the
    // focus comes to the panel again, as a window manager's late answer to the opening would give
    // it: the toolkit sees it lost and found at once.
    opener->close();
    QElapsedTimer waited;
    waited.start();
    while (X11::inputFocus() != left.id() && waited.elapsed() < 10000) QThread::msleep(5);
    ASSERT_EQ(X11::inputFocus(), left.id());
    xcb_set_input_focus(X11::connection(), XCB_INPUT_FOCUS_PARENT, panelWindow(),
                        XCB_CURRENT_TIME);
    xcb_flush(X11::connection());

    EXPECT_TRUE(QTest::qWaitFor([&] { return X11::inputFocus() == left.id(); }, 5000))
        << "focus: " << X11::inputFocus() << ", panel " << panelWindow() << ", left " << left.id();
    QTest::qWait(1000);
    EXPECT_EQ(X11::inputFocus(), left.id()) << "nothing takes it back later";
}

TEST_F(X11Opener, AFolderPickerLiesOverThePanelAndGivesTheKeyboardBack) {
    opener->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    const auto addFolder = [&]() -> LinkButton* {
        for (auto* link : panel().findChildren<LinkButton*>())
            if (link->text() == QStringLiteral("Add folder…") && link->isVisible()) return link;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return addFolder(); }));
    QTest::qWait(300);  // the page at rest
    LinkButton* add = addFolder();
    ASSERT_TRUE(add);
    click(add->mapToGlobal(add->rect().center()));

    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                dialog = found;
        return !dialog.isNull();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    const auto dialogWindow = std::uint32_t(dialog->winId());
    EXPECT_EQ(property(dialogWindow, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW),
              std::vector<std::uint32_t>{panelWindow()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return isActive(dialogWindow); })) << "it has the keyboard";
    EXPECT_TRUE(
        contains(property(dialogWindow, "_NET_WM_STATE", XCB_ATOM_ATOM), "_NET_WM_STATE_MODAL"));
    // Whole and on top: on the screen, over the island, and stacked above the panel.
    const QRect frame = dialog->frameGeometry();
    EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(frame)) << frame.x() << ", " << frame.y();
    EXPECT_TRUE(frame.intersects(
        panel().island()->currentFrame().rect.toRect().translated(x11_kit::onScreen(panel()))));
    EXPECT_GT(x11_kit::stackingIndex(dialogWindow), x11_kit::stackingIndex(panelWindow()));

    // Cancelled with Escape: the panel is still open and has the keyboard again.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isOpen(); })) << "the keys reach the panel";
}

TEST_F(X11Opener, AClickOnTheIslandWhileItFadesOutOpensItAgain) {
    DesktopSettings::shared().setReduceMotion(false);
    opener->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    QTest::qWait(800);  // opened and still

    // The pointer comes to the island, and the click follows 0.1 s after the close began.
    QProcess clicker;
    clicker.start(QStringLiteral("xdotool"),
                  {"mousemove", QString::number(island.x()), QString::number(island.y()), "sleep",
                   "0.1", "click", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == island; }));
    opener->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->isOpen(); }, 3000));
    clicker.waitForFinished();
    EXPECT_EQ(clicker.exitCode(), 0) << "xdotool failed";
}

}  // namespace
}  // namespace brindlecap
