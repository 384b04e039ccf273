#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>

#include "model/app_model.h"

namespace brindlecap {

class LilacSwitch;
class ModelFollower;
class ProblemLine;
class ShortcutButton;

// Where the "Open at login" switch reads and writes: the login item itself in Settings, the wish
// applied later in the setup.
struct LoginBinding {
    std::function<bool()> get;  // read tracked: it reads the model's observed state
    std::function<void(bool)> set;
};

// How the application opens: the "Shortcut to open" row with its problem line, and the "Open at
// login" row with its problem line. (No approval row: an autostart entry never waits for one.)
class AppOptions : public QWidget {
public:
    // Non-owning: the model outlives the rows.
    AppOptions(AppModel& model, LoginBinding login, QWidget* parent = nullptr);
    ~AppOptions() override;

    ShortcutButton* shortcut() const { return shortcut_; }
    ProblemLine* hotkeyProblem() const { return hotkeyProblem_; }
    LilacSwitch* loginSwitch() const { return login_; }
    ProblemLine* loginProblem() const { return loginProblem_; }
    // Under Wayland, the line beside the shortcut saying it works only while an X11 window has the
    // focus; none elsewhere.
    QLabel* waylandNote() const { return waylandNote_; }
    // Whether the desktop is a Wayland session (the program runs through XWayland).
    static bool waylandSession();

private:
    AppModel& model_;
    LoginBinding binding_;
    ShortcutButton* shortcut_;  // non-owning: children of this widget
    ProblemLine* hotkeyProblem_;
    QLabel* waylandNote_ = nullptr;
    LilacSwitch* login_;
    ProblemLine* loginProblem_;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
