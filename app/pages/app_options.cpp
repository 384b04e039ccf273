#include "pages/app_options.h"

#include <QVBoxLayout>

#include "look/desktop_services.h"
#include "look/lilac_switch.h"
#include "look/model_follower.h"
#include "pages/problem_line.h"
#include "pages/settings_parts.h"
#include "pages/shortcut_button.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

AppOptions::AppOptions(AppModel& model, LoginBinding login, QWidget* parent)
    : QWidget(parent),
      model_(model),
      binding_(std::move(login)),
      shortcut_(new ShortcutButton(model)),
      hotkeyProblem_(new ProblemLine(announcerOf(model))),
      login_(new LilacSwitch(u"Open at login"_s)),
      loginProblem_(new ProblemLine(announcerOf(model))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(option(u"Shortcut to open"_s, shortcut_));
    column->addWidget(hotkeyProblem_);
    if (waylandSession()) {
        // The key is grabbed from the X server, which hears keys only while one of its windows
        // (XWayland's) has the focus.
        waylandNote_ = secondaryText(
            u"Under Wayland the shortcut works only while an X11 window has the focus."_s,
            Font::small(), true);
        column->addWidget(waylandNote_);
    }
    column->addWidget(option(u"Open at login"_s, login_));
    column->addWidget(loginProblem_);

    // The switch shows what the binding holds after the request, whatever the click flipped: a
    // failed request changes nothing the follower reads when it failed the time before too.
    connect(login_, &QAbstractButton::clicked, this, [this](bool on) {
        binding_.set(on);
        login_->setChecked(binding_.get());
    });
    follower_ = std::make_unique<ModelFollower>(this, [this](Animation) {
        login_->setChecked(binding_.get());
        hotkeyProblem_->setText(model_.hotkeyProblem());
        loginProblem_->setText(model_.loginProblem());
    });
    follower_->start();
}

AppOptions::~AppOptions() = default;

bool AppOptions::waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s;
}

}  // namespace brindlecap
