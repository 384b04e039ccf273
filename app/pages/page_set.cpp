#include "pages/page_set.h"

#include "pages/list_pages.h"
#include "pages/settings_pages.h"
#include "pages/usage_view.h"

namespace brindlecap {

void addAllPages(IslandPages& pages, AppModel& model, const Anchor& anchor,
                 std::function<PlaceFacts()> facts, std::function<void()> quit) {
    addListPages(pages, model);
    pages.set(
        PageKind::usage, [&model] { return new UsageView(model); }, IslandPages::Margins::own);
    useSettingsPages(pages, model, anchor, std::move(facts), std::move(quit));
}

}  // namespace brindlecap
