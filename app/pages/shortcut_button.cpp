/*
 * Builds the shortcut button. A click clears the model's last shortcut problem and flips its
 * recording flag. A model follower, started at the end, relabels the button from the model: "Press
 * keys" while recording, otherwise the shortcut's title with a spoken label.
 */
#include "pages/shortcut_button.h"

#include "look/model_follower.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

ShortcutButton::ShortcutButton(AppModel& model, QWidget* parent)
    : Labelled<SmallButton>(model.hotkey().title, parent), model_(model) {
    setToolTip(u"Click, then press the new keys."_s);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Cleared on every click, whether that click starts recording or stops it.
        model_.hotkeyProblem.set(std::nullopt);
        model_.isRecording.set(!model_.isRecording());
    });
    follower_ = std::make_unique<ModelFollower>(this, [this](Animation) {
        const QString title = model_.hotkey().title;
        if (model_.isRecording()) {
            setText(u"Press keys"_s);
            setAccessibleLabel(u"Press the new shortcut"_s);
        } else {
            setText(title);
            setAccessibleLabel(u"Change shortcut, now "_s + Hotkey::spoken(title));
        }
    });
    follower_->start();
}

ShortcutButton::~ShortcutButton() = default;

}  // namespace brindlecap
