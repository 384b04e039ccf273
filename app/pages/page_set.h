#pragma once

#include <functional>

#include "look/island_page.h"
#include "pages/place_picker.h"

namespace brindlecap {

class Anchor;

// Gives the island every page it shows: Disk, Running, Usage, Settings and the setup. `facts` says
// what the places mean on this desktop; `quit` ends the application (its own quit unless given).
void addAllPages(IslandPages& pages, AppModel& model, const Anchor& anchor,
                 std::function<PlaceFacts()> facts = desktopPlaceFacts,
                 std::function<void()> quit = {});

}  // namespace brindlecap
