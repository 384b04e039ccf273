/*
 * Builds the application at launch from the system services, adapted by useDesktop before the
 * shared model takes them. The panel and its usage page exist before the model starts, and the
 * updater and the setup check follow.
 */
#include "shell/app_delegate.h"

#include "model/app_model.h"
#include "model/services.h"
#include "pages/usage_view.h"
#include "shell/desktop_services.h"
#include "shell/island_page.h"
#include "shell/panel_controller.h"
#include "shell/updater.h"

namespace brindlecap {

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    Services services = Services::system();
    useDesktop(services);
    AppModel& model = AppModel::makeShared(std::move(services));

    panel_ = std::make_unique<PanelController>(model);
    panel_->pages().set(
        PageKind::usage, [&model] { return new UsageView(model); }, IslandPages::Margins::own);
    model.start();
    updater_ = std::make_unique<Updater>(model);
    panel_->openForSetupIfNeeded();
}

void AppDelegate::reopen() {
    // Before launch has finished there is no panel, so a reopen does nothing.
    if (panel_) panel_->show();
}

}  // namespace brindlecap
