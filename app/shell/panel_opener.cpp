#include "shell/panel_opener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "look/announcer.h"
#include "model/clock.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"
#include "shell/panel_keys.h"
#include "shell/shortcut_watch.h"
#include "shell/x11/hotkey_center.h"
#include "shell/x11/outside_clicks.h"
#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

namespace {

using namespace Qt::StringLiterals;

// A focus lost this soon after opening keeps it open: a window manager that refused the panel's
// activation takes back the keyboard the panel then took itself (KWin).
constexpr double focusGuard = 1.0;
constexpr double itemGuard = 0.25;    // a status-item click this soon after a close is the same
constexpr double shrinkDelay = 0.52;  // the window keeps its open size while the island closes
constexpr double reopenDelay = 0.45;  // a change of place: closed, then opened at the new place
constexpr double setupOpenDelay = 0.7;
constexpr int keyboardCheckMs = 150;  // how long a window manager takes to act on a click

// The tab a tab key goes to.
AppModel::Tab tabOf(KeyUse use) {
    switch (use) {
        case KeyUse::running:
            return AppModel::Tab::running;
        case KeyUse::usage:
            return AppModel::Tab::usage;
        case KeyUse::settings:
            return AppModel::Tab::settings;
        default:
            return AppModel::Tab::disk;
    }
}

}  // namespace

PanelOpener::Desktop PanelOpener::Desktop::system() {
    Desktop desktop;
    desktop.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    desktop.quit = [] { QCoreApplication::quit(); };
    return desktop;
}

PanelOpener::PanelOpener(PanelController& controller, Desktop desktop, QObject* parent)
    : QObject(parent),
      controller_(controller),
      model_(controller.model()),
      desktop_(std::move(desktop)),
      place_(model_.place()) {
    // Every callback handed out does nothing once the opener is gone.
    const QPointer<PanelOpener> self(this);
    const auto call = [self](void (PanelOpener::*member)()) {
        return [self, member] {
            if (self) (self.data()->*member)();
        };
    };
    PanelActions& actions = controller_.actions;
    actions.toggle = [self] {
        if (self) self->toggle(false, true);
    };
    actions.menu = [self] {
        if (self) self->showMenu();
    };
    actions.menuAt = [self](std::optional<QPoint> at) {
        if (self) self->showMenu(at);
    };
    actions.clickItem = call(&PanelOpener::clickItem);
    actions.open = [self] {
        if (self) self->show();
    };
    actions.settings = call(&PanelOpener::showSettings);
    actions.quit = call(&PanelOpener::quit);
    actions.place = call(&PanelOpener::placeChanged);
    actions.close = [self] {
        if (self) self->close();
    };

    hotkeys_ = std::make_unique<HotkeyCenter>();
    // The shortcut never runs a pending signal action.
    hotkeys_->action = [self] {
        if (!self) return;
        if (self->model_.isOpen()) {
            self->close();
        } else {
            self->controller_.fromItem = false;
            self->show(self->hotkeys_->pressTime());
        }
    };
    shortcutWatch_ = std::make_unique<ShortcutWatch>(model_, *hotkeys_);

    outside_ = std::make_unique<OutsideClicks>();
    connect(outside_.get(), &OutsideClicks::pressed, this, [this] { close(Focus::stays); });
    // The panel's focus, and every key the application gets while it has it.
    controller_.panel().winId();
    QWindow* window = controller_.panel().windowHandle();
    connect(window, &QWindow::activeChanged, this, [this, window] {
        if (!window->isActive())
            windowDidResignKey();
        else if (const auto id = std::uint32_t(window->winId());
                 !model_.isOpen() && (X11::inputFocus() == id || X11::activeWindow() == id))
            // An activation asked for while opening that the window manager granted after a quick
            // close (the toolkit may tell of one already overtaken by a click elsewhere).
            giveFocusBack(focusBack_);
    });
    connect(&controller_.panel(), &Panel::focusedWhileClosed, this, [this] {
        if (!model_.isOpen()) giveFocusBack(focusBack_);
    });
    qApp->installEventFilter(this);
}

PanelOpener::~PanelOpener() {
    qApp->removeEventFilter(this);
    controller_.actions = {};
}

void PanelOpener::placeChanged() {
    const AppModel::Place place = model_.place();
    // An open island closes where it is and opens at the new place once it has closed.
    if (model_.isOpen() && place != place_) {
        close();
        // What the change announces is heard once the island has opened again.
        controller_.panel().announcer()->hold(int(reopenDelay * 1000) + 1000);
        model_.tasks().clock().after(reopenDelay, this, [this] {
            controller_.layout();
            show();
        });
    } else {
        controller_.layout();
    }
    place_ = place;
}

void PanelOpener::show(std::uint32_t userTime) {
    if (model_.isOpen()) {
        controller_.panel().takeFocus(userTime);
        return;
    }
    ++shrinking_;  // cancels the pending shrink
    if (model_.signal() && model_.signalTab() && !model_.isSetup())
        model_.land(*model_.signalTab());
    if (model_.tab() == AppModel::Tab::usage && !model_.showsUsage())
        model_.land(AppModel::Tab::disk);
    model_.signalTab.set(std::nullopt);
    model_.signalAction = nullptr;
    model_.now.set(model_.currentDate());
    model_.usageWindow.set(std::nullopt);
    model_.hasGrown = false;
    controller_.openedAt = controller_.uptime();
    // Where the keyboard goes back to when the island closes.
    if (const std::uint32_t active = X11::activeWindow();
        active != std::uint32_t(controller_.panel().winId()))
        focusBefore_ = active;

    model_.animate({0.36, 0.76}, [&] {
        model_.signal.set(std::nullopt);
        model_.isOpen.set(true);
    });
    controller_.layout();
    controller_.panel().takeFocus(userTime);

    if (!model_.isSetup()) {
        if (model_.tab() == AppModel::Tab::disk) model_.refreshDisk();
        if (model_.tab() == AppModel::Tab::running) model_.refreshRunning();
    } else {
        const auto steps = AppModel::steps();
        const int step = model_.step();
        const QString title =
            step >= 0 && step < int(steps.size()) ? steps[std::size_t(step)] : QString();
        model_.announce(
            u"Brindlecap setup, step %1 of %2: %3"_s.arg(step + 1).arg(steps.size()).arg(title));
    }
}

void PanelOpener::close(Focus focus) {
    if (!model_.isOpen()) return;
    controller_.closedAt = controller_.uptime();
    model_.isRecording.set(false);
    model_.trial.set(std::nullopt);
    model_.animate({0.32, 0.86}, [&] { model_.isOpen.set(false); });
    // Closed by a key, the shortcut or the island, the panel would keep the keyboard: it goes back
    // where it was. A click in another window has already put it where it belongs.
    focusBack_ = focus == Focus::back ? focusBefore_ : 0;
    Panel& panel = controller_.panel();
    const bool hadKeyboard = panel.hasKeyboard();
    panel.setTakesFocus(false);
    X11::markAsPanel(panel);  // the flag's change wrote the window type anew
    // A picker open over the panel goes first, without handing the keyboard to the panel.
    panel.cancelPicker();
    if (focus == Focus::back && hadKeyboard) giveFocusBack(focusBack_);
    // Some window managers leave the focus where it was: on a click on the desktop, or on a request
    // to activate the window they still count as active (tiling managers, which never took the
    // panel for active). Once they have had their say, a panel still holding it gives it away.
    if (hadKeyboard) releaseKeyboardLater(focus == Focus::back ? focusBack_ : focusBefore_);

    const std::uint64_t shrink = ++shrinking_;
    model_.tasks().clock().after(shrinkDelay, this, [this, shrink] {
        if (shrink != shrinking_) return;
        controller_.layout();
    });
}

void PanelOpener::giveFocusBack(std::uint32_t to) {
    // A window manager that still counts the window as active ignores a request to activate it
    // (the panel had the keyboard out of its sight): the focus is set directly then.
    X11::giveFocusTo(to, controller_.panel().isPlaced() || (to != 0 && X11::activeWindow() == to));
}

void PanelOpener::releaseKeyboardLater(std::uint32_t to) {
    QTimer::singleShot(keyboardCheckMs, this, [this, to] {
        const auto panel = std::uint32_t(controller_.panel().winId());
        if (model_.isOpen() || X11::inputFocus() != panel) return;
        X11::giveFocusTo(to, true);
        // The window that had it is gone: the focus follows the pointer.
        if (to != 0) releaseKeyboardLater(0);
    });
}

void PanelOpener::toggle(bool fromItem, bool onSignal) {
    if (model_.isOpen()) {
        close();
        return;
    }
    if (onSignal && model_.signal() && model_.signalAction) {
        const std::function<void()> action = std::move(model_.signalAction);
        model_.signalAction = nullptr;
        model_.animate({0.5, 1.0}, [&] { model_.signal.set(std::nullopt); });
        action();
        return;
    }
    controller_.fromItem = fromItem && model_.place() == AppModel::Place::both;
    show();
}

void PanelOpener::clickItem() {
    if (desktop_.modifiers && desktop_.modifiers().testFlag(Qt::ControlModifier)) {
        showMenu();
        return;
    }
    // The click that closed the island by taking its focus does not open it again.
    if (!model_.isOpen() && controller_.uptime() - controller_.closedAt <= itemGuard) return;
    toggle(true, false);
}

void PanelOpener::showMenu(std::optional<QPoint> at) {
    close();
    if (menu_) menu_->deleteLater();
    menu_ = controller_.makeMenu();
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<QRect> icon;
    if (const QSystemTrayIcon* item = controller_.item();
        item && Placement::isPlaced(item->geometry()))
        icon = item->geometry();
    else if (at)
        icon = Placement::itemAtPointer(*at, controller_.screens());
    menu_->popup(icon ? Placement::menuPoint(*icon, menu_->sizeHint(), controller_.screens())
                      : QCursor::pos());
}

void PanelOpener::showSettings() {
    model_.go(AppModel::Tab::settings);
    show();
}

void PanelOpener::quit() {
    if (desktop_.quit) desktop_.quit();
}

void PanelOpener::windowDidResignKey() {
    Panel& panel = controller_.panel();
    // The focus went to another window of ours (the menu, a file dialog): the panel stays. Placed
    // by the program, it holds the keyboard whatever has the focus.
    if (!model_.isOpen() || hasOwnFocus() || panel.isPlaced()) return;
    // The picker over the panel closed and the window manager kept the keyboard: it comes back.
    if (panel.pickerJustClosed()) {
        panel.takeFocus();
        return;
    }
    if (controller_.uptime() - controller_.openedAt > focusGuard) close(Focus::stays);
}

bool PanelOpener::hasOwnFocus() const {
    if (const QWindow* window = QGuiApplication::focusWindow();
        window && window != controller_.panel().windowHandle())
        return true;
    // The toolkit tells of a focus lost when the window that takes it over has not said so in time
    // (a busy machine): the X server knows already.
    const std::uint32_t focus = X11::inputFocus();
    return focus != 0 && X11::applicationWindows().contains(focus);
}

bool PanelOpener::handle(const QKeyEvent& event) {
    if (!model_.isOpen() || !controller_.panel().hasKeys()) return false;
    const QWidget* focus = QApplication::focusWidget();
    const bool onButton = qobject_cast<const QAbstractButton*>(focus) && focus->isEnabled() &&
                          focus->window() == &controller_.panel();
    const PanelKeyState state{model_.isRecording(), model_.isSetup(), model_.showsUsage(),
                              onButton};
    const KeyUse use = keyUse(event.key(), event.modifiers(), state);
    switch (use) {
        case KeyUse::pass:
            return false;
        case KeyUse::swallow:
            return true;
        case KeyUse::escape:
            if (!model_.escape()) close();
            return true;
        case KeyUse::record:
            if (const auto hotkey = Hotkey::from(keyPress(event))) {
                model_.hotkey.set(*hotkey);
                model_.isRecording.set(false);
            } else {
                model_.hotkeyProblem.set(Hotkey::rules());
            }
            return true;
        case KeyUse::setupNext:
            model_.setupNext();
            return true;
        case KeyUse::disk:
        case KeyUse::running:
        case KeyUse::usage:
        case KeyUse::settings:
            model_.go(tabOf(use));
            return true;
        case KeyUse::close:
            close();
            return true;
        case KeyUse::quit:
            quit();
            return true;
    }
    return false;
}

void PanelOpener::openForSetupIfNeeded() {
    if (!model_.shouldAutoOpen()) return;
    model_.tasks().clock().after(setupOpenDelay, this, [this] { show(); });
}

bool PanelOpener::eventFilter(QObject* watched, QEvent* event) {
    // Each key press reaches the application filter once per widget it is offered to: judge it
    // at its first receiver, the focused window.
    if (event->type() == QEvent::KeyPress && watched->isWindowType())
        return handle(static_cast<const QKeyEvent&>(*event));
    return QObject::eventFilter(watched, event);
}

}  // namespace brindlecap
