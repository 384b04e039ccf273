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
#include <QLineEdit>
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
#include "shell/x11/hotkey_center.h"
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
    // Whether the window has the keyboard: the X server's focus is on it, or the window manager
    // says it is active while the panel does not hold the focus (the panel placed out of the
    // manager's hands is never its active window).
    bool isActive(std::uint32_t window) {
        const std::uint32_t focus = X11::inputFocus();
        return focus == window || (X11::activeWindow() == window && focus != panelWindow());
    }
    // Clicks into another application's window once the window manager has taken it, until it
    // has the keyboard.
    bool focusOn(const OtherWindow& window, QPoint at) {
        const auto managed = [&] {
            return !property(window.id(), "WM_STATE", x11_kit::atom("WM_STATE")).empty();
        };
        if (!QTest::qWaitFor(managed)) return false;
        for (int tries = 0; tries < 3; ++tries) {
            click(at);
            if (QTest::qWaitFor([&] { return isActive(window.id()); }, 2000)) return true;
        }
        return false;
    }
    // Open with the keyboard.
    bool isOpenWithKeys() { return model->isOpen() && isActive(panelWindow()); }
    // The island's rectangle on the screen.
    QRect islandOnScreen() {
        return panel().island()->currentFrame().rect.toRect().translated(
            x11_kit::onScreen(panel()));
    }
    static bool isShowing(const QPointer<QFileDialog>& dialog) {
        return dialog && dialog->isVisible();
    }
    // The picker is stacked above the panel and has the keyboard.
    bool pickerOnTop(const QPointer<QFileDialog>& dialog) {
        if (!isShowing(dialog)) return false;
        const auto id = std::uint32_t(dialog->winId());
        return x11_kit::stackingIndex(id) > x11_kit::stackingIndex(panelWindow()) &&
               isActive(id);
    }
    // Settings, then "Add folder…": the folder picker, shown and with the keyboard.
    QFileDialog* openPicker() {
        opener->showSettings();
        if (!QTest::qWaitFor([&] { return isOpenWithKeys(); })) {
            ADD_FAILURE() << "Settings did not open with the keyboard";
            return nullptr;
        }
        const auto addFolder = [&]() -> LinkButton* {
            for (auto* link : panel().findChildren<LinkButton*>())
                if (link->text() == QStringLiteral("Add folder…") && link->isVisible())
                    return link;
            return nullptr;
        };
        if (!QTest::qWaitFor([&] { return addFolder(); })) return nullptr;
        QTest::qWait(300);  // the page at rest
        LinkButton* add = addFolder();
        if (!add) {
            ADD_FAILURE() << "the panel closed before the picker was asked for";
            return nullptr;
        }
        click(add->mapToGlobal(add->rect().center()));
        QPointer<QFileDialog> dialog;
        if (!QTest::qWaitFor([&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                        dialog = found;
                return !dialog.isNull();
            }))
            return nullptr;
        if (!QTest::qWaitForWindowExposed(dialog.data())) return nullptr;
        if (!QTest::qWaitFor([&] { return isActive(std::uint32_t(dialog->winId())); })) {
            ADD_FAILURE() << "the picker does not have the keyboard: " << X11::inputFocus()
                          << ", picker " << dialog->winId() << ", panel " << panelWindow();
            return nullptr;
        }
        return dialog;
    }

    testkit::Harness harness;
    std::shared_ptr<DialogPicker> picker = std::make_shared<DialogPicker>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PanelController> controller;
    std::unique_ptr<PanelOpener> opener;
};

TEST_F(X11Opener, AClickInAnotherWindowClosesTheIslandAndLeavesTheKeyboardThere) {
    OtherWindow left(leftFrame, "left"), right(rightFrame, "right");
    ASSERT_TRUE(focusOn(left, inLeft));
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
    ASSERT_TRUE(focusOn(left, inLeft));
    // The pointer rests over the other window: the keyboard does not follow it.
    xdotool({"mousemove", QString::number(inRight.x()), QString::number(inRight.y())});
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));

    // X's focus itself: a manager may still name the window active while the keys go nowhere
    // (bspwm ignores a request to activate the window it counts as active).
    xdotool({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isOpen(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return X11::inputFocus() == left.id(); }))
        << "focus " << X11::inputFocus() << ", left " << left.id() << ", panel " << panelWindow();
    QTest::qWait(500);
    EXPECT_EQ(X11::inputFocus(), left.id()) << "nothing takes it back later";
}

// A window manager that prevents focus stealing (KWin) grants an activation only when it is newer
// than the user's last action in the window that has the keyboard: the toolkit never saw the
// shortcut's press (grabbed on the root), so every request to activate the panel carries that
// press's own time, and so does the panel's user time.
TEST_F(X11Opener, TheShortcutsActivationCarriesItsKeyPressTime) {
    OtherWindow left(leftFrame, "left");
    ASSERT_TRUE(focusOn(left, inLeft));
    x11_kit::RootMessages messages;
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    const std::uint32_t pressed = opener->hotkeys()->pressTime();
    ASSERT_NE(pressed, 0u);
    // Its requests come, however busy the machine.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return panel().isPlaced() ||
                   !messages.about(panelWindow(), "_NET_ACTIVE_WINDOW").empty();
        },
        5000));
    const auto requests = messages.about(panelWindow(), "_NET_ACTIVE_WINDOW");
    // Placed out of the window manager's hands the panel asks it for nothing.
    if (!panel().isPlaced()) {
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(property(panelWindow(), "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL),
                  std::vector<std::uint32_t>{pressed});
    }
    for (const auto& request : requests) {
        EXPECT_EQ(request[0], 1u) << "as an application asks";
        EXPECT_EQ(request[1], pressed) << "the press's time, not an older one";
    }
}

// At a scale of 2 (run with QT_SCALE_FACTOR=2 on a 2880 x 1800 screen): the window manager keeps
// the dock's frame, asked and checked in the server's pixels, so the panel stays in its hands and
// Alt+Tab reaches the other window while the panel is open.
TEST_F(X11Opener, AtTwiceTheScaleThePanelStaysWithTheWindowManager) {
    if (panel().devicePixelRatioF() != 2) GTEST_SKIP() << "runs at a scale of 2";
    // In the server's pixels, below the panel.
    OtherWindow left(QRect(200, 900, 800, 600), "left");
    ASSERT_TRUE(focusOn(left, QPoint(600, 1200)));
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    QTest::qWait(800);  // the window manager has answered the frame, and it has been checked
    EXPECT_FALSE(panel().isPlaced());
    EXPECT_FALSE(x11_kit::overrideRedirect(panel()));
    EXPECT_EQ(X11::serverGeometry(panel()), X11::toDevice(panel(), panel().geometry()));
    ASSERT_TRUE(model->isOpen());
    xdotool({"key", "alt+Tab"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return isActive(left.id()); }))
        << "focus " << X11::inputFocus() << ", left " << left.id();
}

TEST_F(X11Opener, AFocusGrantedLateAfterTheCloseGoesBack) {
    OtherWindow left(leftFrame, "left");
    ASSERT_TRUE(focusOn(left, inLeft));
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
    QPointer<QFileDialog> dialog = openPicker();
    ASSERT_TRUE(dialog);
    const auto dialogWindow = std::uint32_t(dialog->winId());
    EXPECT_EQ(property(dialogWindow, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW),
              std::vector<std::uint32_t>{panelWindow()});
    EXPECT_TRUE(
        contains(property(dialogWindow, "_NET_WM_STATE", XCB_ATOM_ATOM), "_NET_WM_STATE_MODAL"));
    // Whole and on top: on the screen, over the island, and stacked above the panel.
    const QRect frame = dialog->frameGeometry();
    EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(frame)) << frame.x() << ", " << frame.y();
    EXPECT_TRUE(frame.intersects(islandOnScreen()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pickerOnTop(dialog); }, 2000));

    // Cancelled with Escape: the panel is still open and has the keyboard again.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isShowing(dialog); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }))
        << "focus " << X11::inputFocus() << ", active " << X11::activeWindow() << ", panel "
        << panelWindow();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isOpen(); })) << "the keys reach the panel";
}

// Opened by keyboard and closed by Return in its name field, the picker gives the keyboard back to
// "Add folder…", and Tab goes on from there.
TEST_F(X11Opener, ThePickerGivesTheKeyboardBackToTheLinkThatOpenedIt) {
    opener->showSettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    LinkButton* add = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* link : panel().findChildren<LinkButton*>())
            if (link->text() == QStringLiteral("Add folder…") && link->isVisible()) add = link;
        return add != nullptr;
    }));
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->hasFocus(); }));
    xdotool({"key", "Return"});
    QPointer<QFileDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                dialog = found;
        return dialog && isActive(std::uint32_t(dialog->winId()));
    })) << "Return on the focused link opens the picker";
    QTest::qWait(300);  // the name field has the keyboard
    xdotool({"type", QString::fromStdString(model->home().string())});
    xdotool({"key", "Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isShowing(dialog); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys() && add->hasFocus(); }))
        << "focus " << X11::inputFocus() << ", panel " << panelWindow() << ", the toolkit's on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    xdotool({"key", "Tab"});
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QWidget* now = QApplication::focusWidget();
        return now && now != add && now->isVisible() && panel().isAncestorOf(now);
    })) << "Tab goes on from the link";
}

TEST_F(X11Opener, APickerKeepsTheKeyboardWhateverIsClickedAndGoesWithThePanel) {
    OtherWindow other(leftFrame, "other");
    QPointer<QFileDialog> dialog = openPicker();
    ASSERT_TRUE(dialog);
    QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    xdotool({"type", "abc"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == QStringLiteral("abc"); }));

    // A click on the panel beside the picker: the picker stays above it and keeps the keys.
    const QRect island = islandOnScreen();
    QPoint onPanel;
    for (int y = island.top() + 20; y < island.bottom() - 20 && onPanel.isNull(); y += 20)
        for (const int x : {island.left() + 12, island.right() - 12})
            if (!dialog->frameGeometry().adjusted(-4, -4, 4, 4).contains(x, y)) onPanel = {x, y};
    ASSERT_FALSE(onPanel.isNull()) << "the picker covers the whole panel";
    click(onPanel);
    QTest::qWait(500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pickerOnTop(dialog); }));
    xdotool({"type", "d"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text() == QStringLiteral("abcd"); }))
        << name->text().toStdString();
    ASSERT_TRUE(model->isOpen());

    // Asked to show the panel again (a second launch): the picker keeps the keys.
    opener->show();
    QTest::qWait(500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pickerOnTop(dialog); }));
    xdotool({"type", "e"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text() == QStringLiteral("abcde"); }))
        << name->text().toStdString();

    // A click in another window closes the panel, and the picker with it, before anything else.
    click(inLeft);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->isOpen() && !isShowing(dialog); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isActive(other.id()); }));
    // Opened again, the panel has the keyboard.
    xdotool({"key", "ctrl+alt+n"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
}

// Closing from Settings, its tall page shrinking fast, with the pointer on the island: a click
// there at any moment of the close reaches the island and opens the panel again.
TEST_F(X11Opener, AClickOnTheIslandWhileItFadesOutOpensItAgain) {
    DesktopSettings::shared().setReduceMotion(false);
    xdotool({"mousemove", QString::number(island.x()), QString::number(island.y())});
    for (const char* delay : {"0.1", "0.2", "0.3"}) {
        SCOPED_TRACE(delay);
        opener->showSettings();
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
        QTest::qWait(800);  // opened and still
        opener->close();
        QProcess clicker;
        clicker.start(QStringLiteral("xdotool"), {"sleep", delay, "click", "1"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->isOpen(); }, 3000));
        clicker.waitForFinished();
        EXPECT_EQ(clicker.exitCode(), 0) << "xdotool failed";
        opener->close();
        // Closed and shrunk to the closed island, however busy the machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel().geometry().width() < 480; }, 5000));
    }
}

// A click on the desktop (or whatever lies there) closes the panel, and the panel does not keep
// the keyboard even where the window manager leaves the focus alone on such a click.
TEST_F(X11Opener, AClickOnTheDesktopLeavesTheKeyboardToOthers) {
    OtherWindow left(leftFrame, "left");
    ASSERT_TRUE(focusOn(left, inLeft));
    xdotool({"key", "ctrl+alt+n"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpenWithKeys(); }));
    click({1300, 850});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isOpen(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return X11::inputFocus() != panelWindow(); }, 3000));
    QTest::qWait(500);
    EXPECT_NE(X11::inputFocus(), panelWindow()) << "nothing takes it back later";
}

}  // namespace
}  // namespace brindlecap
