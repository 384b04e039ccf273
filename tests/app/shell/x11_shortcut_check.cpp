// Run under Xvfb: the global shortcut grabbed on the root window against key presses from xdotool
// and another client holding keys, and the watch for clicks outside the application.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "kit/fakes.h"
#include "shell/shortcut_watch.h"
#include "shell/x11/hotkey_center.h"
#include "shell/x11/outside_clicks.h"
#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {
namespace {

constexpr std::uint32_t kCode = 45;  // K on the evdev keymap
const Hotkey controlOptionK{kCode, Hotkey::control | Hotkey::option, QStringLiteral("⌃⌥K")};

void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << "xdotool failed";
}

// Another application on the same display: a connection of its own that grabs keys.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(c_); }

    // Grabs the key with exactly these X modifiers; false when someone else holds it.
    bool grab(std::uint32_t code, std::uint16_t modifiers) {
        const auto cookie = xcb_grab_key_checked(c_, 0, X11::rootWindow(c_), modifiers,
                                                 xcb_keycode_t(code), XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        std::free(error);
        return error == nullptr;
    }
    // Grabs the key as a shortcut is grabbed: with CapsLock and NumLock (Mod2) in every state.
    bool grabAll(const Hotkey& hotkey) {
        const std::uint16_t modifiers = HotkeyCenter::x11Modifiers(hotkey.modifiers);
        bool all = true;
        for (const int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2),
                                int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
            all = grab(hotkey.code, std::uint16_t(modifiers | locks)) && all;
        return all;
    }
    void ungrabAll() {
        xcb_ungrab_key(c_, XCB_GRAB_ANY, X11::rootWindow(c_), XCB_MOD_MASK_ANY);
        xcb_flush(c_);
    }
    xcb_connection_t* connection() const { return c_; }

private:
    xcb_connection_t* c_;
};

// A second shortcut pressed after the keys under test: the server delivers key events in order, so
// once its press has come, every action the keys before it caused has come too.
const Hotkey marker{58, Hotkey::control | Hotkey::option, QStringLiteral("⌃⌥M")};  // M

// The presses of the shortcut seen through the center.
struct Presses {
    HotkeyCenter center;
    HotkeyCenter markers;
    int count = 0;
    int marks = 0;
    Presses() {
        center.action = [this] { ++count; };
        markers.action = [this] { ++marks; };
        EXPECT_EQ(markers.registerKey(marker), HotkeyCenter::Result::registered);
    }
    // Presses the keys (none: only the marker) and tells whether the count is `expected` once
    // their events have all arrived.
    bool press(const QString& keys, int expected) {
        const int mark = marks + 1;
        QStringList arguments{QStringLiteral("key")};
        if (!keys.isEmpty()) arguments << keys;
        xdotool(arguments << QStringLiteral("ctrl+alt+m"));
        if (!QTest::qWaitFor([&] { return marks >= mark; }, 60000)) {
            ADD_FAILURE() << "the marker's press never came";
            return false;
        }
        return count == expected;
    }
};

TEST(X11Shortcut, PressedAnywhereWhateverTheLocks) {
    ASSERT_NE(X11::connection(), nullptr);
    Presses presses;
    ASSERT_EQ(presses.center.registerKey(Hotkey::standard()), HotkeyCenter::Result::registered);
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 1));
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+n"), 1)) << "other modifiers are not it";

    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 2)) << "with NumLock on";
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 3)) << "with both locks on";
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 4)) << "with CapsLock on";
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});

    presses.center.unregister();
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 4)) << "released";
    OtherClient other;
    EXPECT_TRUE(other.grabAll(Hotkey::standard())) << "nothing of ours is left";
}

TEST(X11Shortcut, HeldKeysActOnce) {
    Presses presses;
    ASSERT_EQ(presses.center.registerKey(Hotkey::standard()), HotkeyCenter::Result::registered);
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+n")});
    QTest::qWait(1200);  // long enough for the server to repeat the key
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+n")});
    EXPECT_TRUE(presses.press({}, 1));
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 2)) << "a new press counts";
}

TEST(X11Shortcut, KeysHeldByAnotherClientAreTakenAndNothingStaysGrabbed) {
    OtherClient other;
    // The other application holds one lock variant only: ours are partly made, then released.
    ASSERT_TRUE(other.grab(Hotkey::nCode, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2));
    Presses presses;
    EXPECT_EQ(presses.center.registerKey(Hotkey::standard()), HotkeyCenter::Result::taken);
    EXPECT_FALSE(presses.center.registered());
    OtherClient third;
    EXPECT_TRUE(third.grab(Hotkey::nCode, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
}

TEST(X11Shortcut, GrabbedAgainWhenNumLockMovesToAnotherModifier) {
    Presses presses;
    ASSERT_EQ(presses.center.registerKey(Hotkey::standard()), HotkeyCenter::Result::registered);

    // Move NumLock from Mod2 to Mod3, as a keyboard layout change may.
    OtherClient other;
    xcb_connection_t* c = other.connection();
    auto* mapping =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    ASSERT_NE(mapping, nullptr);
    const int per = mapping->keycodes_per_modifier;
    std::vector<xcb_keycode_t> codes(xcb_get_modifier_mapping_keycodes(mapping),
                                     xcb_get_modifier_mapping_keycodes(mapping) + 8 * per);
    std::free(mapping);
    const std::vector<xcb_keycode_t> original = codes;
    // Modifiers in order: Shift, Lock, Control, Mod1 ... Mod5.
    for (int index = 0; index < per; ++index) std::swap(codes[4 * per + index], codes[5 * per + index]);
    auto* set = xcb_set_modifier_mapping_reply(
        c, xcb_set_modifier_mapping(c, std::uint8_t(per), codes.data()), nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);
    std::free(set);

    // The change arrives and the center grabs again once the burst has passed: until then the
    // keys with NumLock on Mod3 are not its own.
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    const QDeadlineTimer limit(60000);
    while (presses.count == 0 && !limit.hasExpired()) {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")});
        (void)QTest::qWaitFor([&] { return presses.count > 0; }, 500);
    }
    EXPECT_EQ(presses.count, 1) << "NumLock on Mod3";
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});

    free(xcb_set_modifier_mapping_reply(
        c, xcb_set_modifier_mapping(c, std::uint8_t(per), original.data()), nullptr));
}

class ShortcutWatchTest : public ::testing::Test {
protected:
    void SetUp() override { harness.defaults->setBoolean("didSetup", true); }

    // Runs the watch's turns.
    void settle() { harness.settle(); }

    testkit::Harness harness;
};

TEST_F(ShortcutWatchTest, AShortcutAnotherAppHoldsGivesTheProblemText) {
    OtherClient other;
    ASSERT_TRUE(other.grabAll(Hotkey::standard()));
    AppModel& model = harness.model();
    Presses presses;
    ShortcutWatch watch(model, presses.center);
    EXPECT_EQ(model.hotkeyProblem(), QStringLiteral("⌃⌥N is already used by another app."));
    EXPECT_EQ(model.hotkey(), Hotkey::standard()) << "nothing registered before: it stays";
    EXPECT_FALSE(watch.lastRegistered());

    // Recording another one that is free clears the problem.
    model.hotkey.set(controlOptionK);
    settle();
    EXPECT_FALSE(model.hotkeyProblem());
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+k"), 1));

    // Back to the taken one: the model returns to ⌃⌥K, which goes on working.
    model.hotkey.set(Hotkey::standard());
    settle();
    EXPECT_EQ(model.hotkeyProblem(), QStringLiteral("⌃⌥N is already used by another app."));
    EXPECT_EQ(model.hotkey(), controlOptionK);
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+k"), 2));
    settle();
    EXPECT_EQ(model.hotkey(), controlOptionK) << "the step did not run again";
}

TEST_F(ShortcutWatchTest, RecordingReleasesTheShortcutAndSettingItAgainRegistersAgain) {
    AppModel& model = harness.model();
    Presses presses;
    ShortcutWatch watch(model, presses.center);
    ASSERT_EQ(presses.center.registered(), Hotkey::standard());

    model.isRecording.set(true);
    settle();
    EXPECT_FALSE(presses.center.registered());
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 0)) << "the keys reach the recorder";

    model.isRecording.set(false);
    settle();
    EXPECT_TRUE(presses.press(QStringLiteral("ctrl+alt+n"), 1));
    model.hotkey.set(Hotkey::standard());  // equal: no change, nothing to do
    settle();
    EXPECT_EQ(presses.center.registered(), Hotkey::standard());
}

TEST_F(ShortcutWatchTest, WhenThePreviousShortcutIsTakenTooTheModelStillGoesBackToIt) {
    AppModel& model = harness.model();
    model.hotkey.set(controlOptionK);
    Presses presses;
    ShortcutWatch watch(model, presses.center);
    ASSERT_EQ(watch.lastRegistered(), controlOptionK);

    // While the user records, another application takes both.
    model.isRecording.set(true);
    settle();
    OtherClient other;
    ASSERT_TRUE(other.grabAll(controlOptionK));
    ASSERT_TRUE(other.grabAll(Hotkey::standard()));
    model.hotkey.set(Hotkey::standard());
    model.isRecording.set(false);
    settle();
    EXPECT_EQ(model.hotkeyProblem(), QStringLiteral("⌃⌥N is already used by another app."));
    EXPECT_EQ(model.hotkey(), controlOptionK) << "never the refused one";
    EXPECT_FALSE(presses.center.registered());
    settle();
    EXPECT_EQ(model.hotkey(), controlOptionK) << "the step did not run again";
}

TEST_F(ShortcutWatchTest, AShortcutNoKeyCouldMakeIsRefusedAsSuch) {
    AppModel& model = harness.model();
    Presses presses;
    ShortcutWatch watch(model, presses.center);
    ASSERT_EQ(watch.lastRegistered(), Hotkey::standard());
    model.hotkey.set({4294967295u, Hotkey::control | Hotkey::option, QStringLiteral("⌃⌥N")});
    settle();
    EXPECT_EQ(model.hotkeyProblem(), Hotkey::rules()) << "not taken by another app";
    EXPECT_EQ(model.hotkey(), Hotkey::standard()) << "back to the one in effect";
    EXPECT_EQ(presses.center.registered(), Hotkey::standard());
}

TEST(X11OutsideClicks, PressesOutsideTheApplicationOnly) {
    OutsideClicks clicks;
    ASSERT_TRUE(clicks.isWatching());
    QSignalSpy outside(&clicks, &OutsideClicks::pressed);
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    // The windows asked for each judged press: the application's one window.
    int judged = 0;
    clicks.ownWindows = [&] {
        ++judged;
        return std::set<std::uint32_t>{std::uint32_t(window.winId())};
    };

    const auto click = [](int x, int y, const char* button) {
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                 QStringLiteral("click"), QString::fromLatin1(button)});
    };
    click(800, 600, "1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return outside.count() == 1; }, 60000)) << "left, outside";
    click(800, 600, "3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return outside.count() == 2; }, 60000)) << "right, outside";
    click(800, 600, "4");  // the wheel: not judged at all
    click(250, 200, "1");  // inside the window
    EXPECT_TRUE(QTest::qWaitFor([&] { return judged == 3; }, 60000));
    EXPECT_EQ(outside.count(), 2);
}

}  // namespace
}  // namespace brindlecap
