#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace corvale {

// An item held for acting on: its folder opened by descending from "/" without following any link,
// and the identity (device and inode) the item had when it was held. Acting through the held folder
// and confirming the identity first means the action reaches the very item the rules judged, even
// if a folder on its path is swapped for a link in between.
class HeldItem {
public:
    // Holds the item at `path`, an absolute path without "." or ".." parts (a real path). Throws a
    // Refusal naming the item when a folder on the way is a link or gone, when the item is gone, or
    // when the item itself is a link.
    static HeldItem hold(const std::filesystem::path& path);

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

}  // namespace corvale
