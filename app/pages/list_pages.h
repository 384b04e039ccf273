#pragma once

// The Disk and Running pages as the island builds them, and the states their pictures show.

#include <QString>
#include <functional>
#include <map>

#include "look/island_page.h"
#include "model/app_model.h"

namespace brindlecap {

// Gives the island its Disk and Running pages, made on `model` (which outlives them).
void addListPages(IslandPages& pages, AppModel& model);

// The leftovers the pictures show, as the scan reports them: safe build folders, a Docker build
// cache and an npm cache; worktrees, unused Docker images and a local model to check first.
std::map<corvale::Category, corvale::ScanResult> pictureLeftovers();

// Puts the model in each state the pictures of the two tabs show, the panel open on the tab, and
// calls `shoot` with the picture's name; false when a picture failed. Leaves the model's lists
// empty. For a model on fixed services whose clock stands still.
bool shootListPages(AppModel& model, const std::function<bool(const QString&)>& shoot);

}  // namespace brindlecap
