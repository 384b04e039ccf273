#pragma once

#include <memory>
#include <optional>

#include "model/hotkey.h"
#include "model/watch.h"

namespace brindlecap {

class AppModel;
class HotkeyCenter;

// Keeps the model's shortcut registered with the center: at once, and after every change of the
// shortcut or of the recording state. While the user records a shortcut nothing is registered, so
// the old keys reach the recorder. A shortcut another application holds gets the problem text,
// and the model goes back to the last shortcut that registered, registered again (also when that
// one is refused now too: the refused one is never shown as the current one).
class ShortcutWatch {
public:
    ShortcutWatch(AppModel& model, HotkeyCenter& center);
    ShortcutWatch(const ShortcutWatch&) = delete;
    ShortcutWatch& operator=(const ShortcutWatch&) = delete;

    // The last shortcut that registered; none before the first success.
    const std::optional<Hotkey>& lastRegistered() const { return last_; }

private:
    void step();
    void setProblem(const Hotkey& taken);

    AppModel& model_;
    HotkeyCenter& center_;
    std::optional<Hotkey> last_;
    std::unique_ptr<Watch> watch_;
};

}  // namespace brindlecap
