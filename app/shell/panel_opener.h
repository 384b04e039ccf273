#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "model/app_model.h"

class QKeyEvent;
class QWindow;

namespace brindlecap {

class HotkeyCenter;
class OutsideClicks;
class PanelController;
class ShortcutWatch;

// Decides when the island opens and closes: a click on the closed island or the status item, the
// global shortcut, the menu, a signal's own action, a click elsewhere or the panel losing the
// focus; and answers the keyboard while the panel is open. Holds the global shortcut and the
// watch for clicks outside for the life of the process (both X11 only; elsewhere they do
// nothing). The controller places the window; this
// sets its actions and its open and close times.
class PanelOpener : public QObject {
    Q_OBJECT

public:
    // What the opener asks of the desktop; the application's own by default, replaced in tests.
    struct Desktop {
        std::function<Qt::KeyboardModifiers()> modifiers;  // held now
        std::function<void()> quit;                        // ends the application
        static Desktop system();
    };

    explicit PanelOpener(PanelController& controller, Desktop desktop = Desktop::system(),
                         QObject* parent = nullptr);
    ~PanelOpener() override;

    // Opens the island, or gives it the focus when it is open already. `userTime`: the X server's
    // time of the key press that asked for it, where the toolkit did not see that press (0: none).
    void show(std::uint32_t userTime = 0);
    // Where the keyboard goes when the island closes.
    enum class Focus {
        back,   // to the window that had it before the island opened
        stays,  // where it is: a click in another window put it there
    };
    // Closes the island; nothing when it is closed.
    void close(Focus focus = Focus::back);
    // Closes an open island; else runs a pending signal action when `onSignal` allows, or opens.
    void toggle(bool fromItem, bool onSignal);
    // A click on the status item: the menu with Control held, nothing right after a close.
    void clickItem();
    // Closes the island and pops up the small menu: under the status item's icon where the tray
    // tells its place, else under the place `at` of a click on it (across the desktop panel the
    // click was in), else at the pointer.
    void showMenu(std::optional<QPoint> at = std::nullopt);
    // The Settings tab, opened.
    void showSettings();
    void quit();
    // The panel lost the keyboard focus to another application.
    void windowDidResignKey();
    // A key pressed while the panel has the focus; true when it was used up.
    bool handle(const QKeyEvent& event);
    // The first launch during the setup: the island opens 0.7 s later, once.
    void openForSetupIfNeeded();

    // The menu last popped up by `showMenu`, while it exists.
    QMenu* menu() const { return menu_; }
    HotkeyCenter* hotkeys() const { return hotkeys_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChanged();
    // After a close: gives the keyboard to `to` (0: whatever lies under the pointer), directly,
    // when the closed panel still has it once the window manager has had its say.
    void releaseKeyboardLater(std::uint32_t to);
    // Gives the keyboard to `to` (0: whatever lies under the pointer), also directly where the
    // panel is out of the window manager's sight.
    void giveFocusBack(std::uint32_t to);
    // Whether the keyboard is with another window of the application (a menu, a file dialog), as
    // the toolkit has it, or with any of its windows as the X server has it, ahead of the toolkit.
    bool hasOwnFocus() const;

    PanelController& controller_;
    AppModel& model_;
    Desktop desktop_;
    std::unique_ptr<HotkeyCenter> hotkeys_;
    std::unique_ptr<ShortcutWatch> shortcutWatch_;
    std::unique_ptr<OutsideClicks> outside_;
    AppModel::Place place_;
    std::uint64_t shrinking_ = 0;  // the pending shrink's number; a later one or an open cancels
    std::uint32_t focusBefore_ = 0;  // the X window active before the island opened; 0: none
    // Where the keyboard goes when the closed panel gets it: the window before, or after a click
    // elsewhere the window under the pointer (0).
    std::uint32_t focusBack_ = 0;
    QPointer<QMenu> menu_;
};

}  // namespace brindlecap
