#pragma once

#include <memory>

#include "look/small_button.h"
#include "model/app_model.h"
#include "pages/settings_parts.h"

namespace brindlecap {

class ModelFollower;

// The button that records a new global shortcut: it shows the shortcut's title, or "Press keys"
// while the panel records one. A click clears the last shortcut problem and starts recording, or
// stops it when a recording is under way; the keys themselves go to the panel.
class ShortcutButton : public Labelled<SmallButton> {
public:
    // Non-owning: the model outlives the button.
    explicit ShortcutButton(AppModel& model, QWidget* parent = nullptr);
    ~ShortcutButton() override;

private:
    AppModel& model_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
