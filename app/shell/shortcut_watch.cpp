#include "shell/shortcut_watch.h"

#include "model/app_model.h"
#include "shell/x11/hotkey_center.h"

namespace brindlecap {

ShortcutWatch::ShortcutWatch(AppModel& model, HotkeyCenter& center)
    : model_(model), center_(center) {
    QObject::connect(&center_, &HotkeyCenter::lost, &model_,
                     [this](const Hotkey& hotkey) { setProblem(hotkey); });
    watch_ = std::make_unique<Watch>(
        model_.tasks(),
        [this] {
            (void)model_.hotkey();
            (void)model_.isRecording();
        },
        [this](Animation) { step(); });
}

void ShortcutWatch::setProblem(const Hotkey& taken) {
    model_.hotkeyProblem.set(taken.title + QStringLiteral(" is already used by another app."));
}

void ShortcutWatch::step() {
    if (model_.isRecording()) {
        center_.unregister();
        return;
    }
    const Hotkey wanted = model_.hotkey();
    switch (center_.registerKey(wanted)) {
        case HotkeyCenter::Result::unavailable:
            return;
        case HotkeyCenter::Result::registered:
            last_ = wanted;
            if (model_.hotkeyProblem()) model_.hotkeyProblem.set(std::nullopt);
            return;
        case HotkeyCenter::Result::taken:
            setProblem(wanted);
            break;
        case HotkeyCenter::Result::invalid:
            model_.hotkeyProblem.set(Hotkey::rules());
            break;
    }
    // Back to the shortcut in effect before, registered again: the model never shows the refused
    // one, even when the old one is refused now too. This assignment comes before the watch tracks
    // again, so it does not run this step once more.
    if (last_ && *last_ != wanted) {
        model_.hotkey.set(*last_);
        (void)center_.registerKey(*last_);
    }
}

}  // namespace brindlecap
