#pragma once

// The pages' own words: button titles, and what stopping a running item does. Pure functions.

#include <QString>
#include <cstdint>
#include <filesystem>

#include "corvale/models.h"
#include "corvale/running.h"
#include "model/wording.h"

namespace brindlecap::PageWords {

// The titles of the lists' groups: "Safe" and "Check these first" on the Disk tab, "Left running"
// and "Check these first" on the Running tab.
QString groupTitle(corvale::Safety safety);
QString groupTitle(corvale::RunningItem::Group group);

// "Deleting 2 of 3": the item being handled counts from 1 and never passes the total.
QString progress(const QString& verb, int done, int total);

// "Stop 3", or "Nothing selected".
QString stop(std::size_t count);

// "Delete 1.5 GB" (the figure the parts freed now and after the Trash add up to, as the header
// shows it), or "Nothing selected" when nothing listed is ticked.
QString remove(std::size_t count, const Wording::Parts& freed);

// The folder with a leading home folder written "~": only the whole home folder, or what lies
// inside it ("/home/ann/site" becomes "~/site"; "/home/anna" stays as it is).
QString homeRelative(const std::filesystem::path& folder, const std::filesystem::path& home);

// What stopping the item does: "In ~/code/site. Stop asks it to quit, like Control-C." (its
// hyphen a non-breaking one).
QString stopDetail(const corvale::RunningItem& item, const std::filesystem::path& home);

}  // namespace brindlecap::PageWords
