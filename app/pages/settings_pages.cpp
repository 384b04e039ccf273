/*
 * Registers the Settings and setup pages as factories that build a page when called. The model and
 * anchor are captured by reference, so they must outlive the factories. A missing quit falls back
 * to the application's own quit.
 */
#include "pages/settings_pages.h"

#include <QCoreApplication>

#include "pages/prefs_view.h"
#include "pages/setup_view.h"

namespace brindlecap {

void useSettingsPages(IslandPages& pages, AppModel& model, const Anchor& anchor,
                      std::function<PlaceFacts()> facts, std::function<void()> quit) {
    if (!quit) quit = [] { QCoreApplication::quit(); };
    pages.set(PageKind::settings,
              [&model, facts, quit] { return new PrefsView(model, facts, quit); });
    pages.set(PageKind::setup,
              [&model, &anchor, facts] { return new SetupView(model, anchor, facts); });
}

}  // namespace brindlecap
