#include "main/app_delegate.h"

#include "look/desktop_services.h"
#include "look/island_page.h"
#include "model/app_model.h"
#include "model/services.h"
#include "pages/page_set.h"
#include "shell/dialog_picker.h"
#include "shell/panel_controller.h"
#include "shell/panel_opener.h"
#include "shell/updater.h"

namespace brindlecap {

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    // The opener holds callbacks into the controller: it goes first.
    opener_.reset();
    panel_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    Services services = Services::system();
    useDesktop(services);
    const auto picker = std::make_shared<DialogPicker>();
    services.picker = picker;
    AppModel& model = AppModel::makeShared(std::move(services));

    // The controller lays out the closed island and shows the status item where the place asks;
    // the opener registers the global shortcut.
    panel_ = std::make_unique<PanelController>(model);
    picker->setOwner(&panel_->panel());
    addAllPages(panel_->pages(), model, panel_->anchor());
    opener_ = std::make_unique<PanelOpener>(*panel_);
    model.start();
    updater_ = std::make_unique<Updater>(model);
    opener_->openForSetupIfNeeded();
}

void AppDelegate::reopen() {
    if (opener_) opener_->show();
}

}  // namespace brindlecap
