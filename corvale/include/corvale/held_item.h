#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "corvale/path_guard.h"

namespace corvale {

// An item held for acting on: its folder opened by descending from "/" without following any link,
// and the identity (device and inode) the item had when it was held. Acting through the held folder
// and confirming the identity first means the action reaches the very item the rules judged, even
// if a folder on its path is swapped for a link in between.
class HeldItem {
public:
    // What the rules judged: where the item lies and which object it was. Holds nothing open, so it
    // can be kept across a look at what the user's processes have open.
    struct Identity {
        std::filesystem::path path;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // `path` with the folders on the way resolved once (links in them followed) and the item itself
    // not. Throws a Refusal, "Ongeldig pad.", for a relative path, one with "..", or one that names
    // no item (the root).
    static std::filesystem::path resolveFolders(const std::filesystem::path& path);

    // Holds the item at `path`, an absolute path without "." or ".." parts whose folders are real.
    // Throws a Refusal naming the item when a folder on the way is a link or gone, when the item is
    // gone, or when the item itself is a link.
    static HeldItem hold(const std::filesystem::path& path);
    // Holds the identified item again; throws like `hold`, and a Refusal when another object lies
    // at its path by now.
    static HeldItem hold(const Identity& identity);

    HeldItem(HeldItem&& other) noexcept;
    HeldItem& operator=(HeldItem&& other) noexcept;
    HeldItem(const HeldItem&) = delete;
    HeldItem& operator=(const HeldItem&) = delete;
    ~HeldItem();

    int folder() const { return folder_; }  // owned; an O_PATH descriptor
    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    bool isFolder() const { return isFolder_; }
    Identity identity() const { return {path_, device_, inode_}; }

    // Throws a Refusal unless the item's path still leads, without links, to the held folder and the
    // held folder still has this very item (not a link) under its name.
    void confirm() const;

private:
    HeldItem() = default;

    int folder_ = -1;
    std::string name_;
    std::filesystem::path path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool isFolder_ = false;
};

// The refusal for an item that is no longer what was checked.
Refusal changedWhileChecking(const std::string& name);

}  // namespace corvale
