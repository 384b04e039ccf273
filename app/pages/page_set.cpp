/*
 * Registers every page kind with the island. The Disk and Running pages come from addListPages,
 * and only the settings page keeps the island's default margins.
 */
#include "pages/page_set.h"

#include <QCoreApplication>

#include "pages/list_pages.h"
#include "pages/prefs_view.h"
#include "pages/setup_view.h"
#include "pages/usage_view.h"

namespace brindlecap {

void addAllPages(IslandPages& pages, AppModel& model, const Anchor& anchor,
                 std::function<PlaceFacts()> facts, std::function<void()> quit) {
    addListPages(pages, model);
    // The usage and setup factories hold `model` by reference, and the setup factory also holds
    // `anchor`, so both must outlive the pages.
    pages.set(
        PageKind::usage, [&model] { return new UsageView(model); }, IslandPages::Margins::own);
    // An empty `quit` falls back to quitting the application, and the settings factory keeps this
    // copy.
    if (!quit) quit = [] { QCoreApplication::quit(); };
    pages.set(PageKind::settings,
              [&model, facts, quit] { return new PrefsView(model, facts, quit); });
    pages.set(
        PageKind::setup, [&model, &anchor, facts] { return new SetupView(model, anchor, facts); },
        IslandPages::Margins::own);
}

}  // namespace brindlecap
