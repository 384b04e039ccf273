#pragma once

#include <functional>

#include "pages/place_picker.h"
#include "shell/island_page.h"

namespace brindlecap {

class Anchor;

// Gives the island its Settings tab and its setup page. `facts` says what the places mean on this
// desktop; `quit` ends the application (the application's own quit unless given).
void useSettingsPages(IslandPages& pages, AppModel& model, const Anchor& anchor,
                      std::function<PlaceFacts()> facts = desktopPlaceFacts,
                      std::function<void()> quit = {});

}  // namespace brindlecap
