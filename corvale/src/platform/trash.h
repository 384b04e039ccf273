#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "corvale/held_item.h"

// The freedesktop.org Trash: the home trash in DATA_HOME/Trash for items on its device (and no other
// trash for them), else TOPDIR/.Trash/UID (when .Trash is a real folder with the sticky bit) or
// TOPDIR/.Trash-UID on the item's own device. Items are renamed into the trash, never copied.
namespace corvale::platform {

// The system's renameat2, or a stand-in for it that acts out what a disk answers.
using RenameAt = int (*)(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags);

// Moves the held item into the trash of its device and returns the path it now has there (in the
// trash's "files" folder; a name too long for its .trashinfo is shortened there, the .trashinfo
// keeps the full original path). Reserves the name by creating its .trashinfo exclusively, confirms
// the item's identity, then renames it from the held folder without replacing anything. Throws a
// Refusal when the item's device has no usable trash (an item that is itself the top of a disk has
// none) or the item changed since it was held, and a std::runtime_error with the system's reason
// when the move fails or a trash cannot be made.
std::filesystem::path moveToTrash(const HeldItem& item, const std::filesystem::path& dataHome,
                                  RenameAt rename = ::renameat2);

// Removing for good stopped after part of the item had gone. Its text names what couldn't be
// deleted, as a path inside the item, and why: "docker/out couldn't be deleted (Permission denied).".
struct PartlyRemoved : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Removes the held item for good: a folder is emptied through descriptors, removing links and not
// their targets and never entering another mounted file system. When the item lies in a trash's
// "files" folder its .trashinfo goes too. Throws like moveToTrash, naming what couldn't be deleted
// inside the item; PartlyRemoved when something had gone before.
void removeForGood(const HeldItem& item);

// Whether the path lies directly inside the "files" folder of a trash: DATA_HOME/Trash,
// TOPDIR/.Trash/UID or TOPDIR/.Trash-UID, with this user's UID, and has no ".", ".." or empty part.
// A test of the text only.
bool liesInTrashFiles(const std::filesystem::path& path);

// Whether the held item's folder is, by device and inode, the "files" folder of the home trash
// under `dataHome` or of the top-folder trash of the item's own disk. Creates nothing.
bool heldInTrashFiles(const HeldItem& item, const std::filesystem::path& dataHome);

// Whether the item at `path` (its folders resolved, the item itself not followed) lies in a real
// trash's "files" folder, as `heldInTrashFiles` tells; false when it cannot be held.
bool inTrashFiles(const std::filesystem::path& path, const std::filesystem::path& dataHome);

// The trash folder that items of `device` under `topdir` go to, created when missing; none when the
// device has no usable one there.
std::optional<std::filesystem::path> topdirTrash(const std::filesystem::path& topdir, dev_t device);

}  // namespace corvale::platform
