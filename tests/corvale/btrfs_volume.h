#pragma once

// A btrfs file system on a loop image, for tests that need one.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "corvale/shell.h"
#include "kit/temp_dir.h"

namespace testkit {

// A btrfs file system on a loop image in a temporary folder, mounted (with `options` after "loop")
// for the test's lifetime; `why` says what stopped it when `mounted` is false.
struct BtrfsVolume {
    TempDir dir;
    std::filesystem::path image = dir / "volume.img";
    std::filesystem::path root = dir.folder("mnt");
    bool mounted = false;
    std::string why;

    explicit BtrfsVolume(const std::string& options = "") {
        using corvale::Shell::find;
        using corvale::Shell::run;
        if (::geteuid() != 0) {
            why = "mounting a loop image needs root";
            return;
        }
        if (!find("mkfs.btrfs")) {
            why = "mkfs.btrfs (btrfs-progs) is not installed";
            return;
        }
        if (::truncate(dir.file("volume.img").c_str(), 512 << 20) != 0) {
            why = "no room for the image";
            return;
        }
        if (const auto made = run("mkfs.btrfs", {"-q", "-f", image.string()}, 120); !made.ok()) {
            why = "mkfs.btrfs failed: " + made.stderr;
            return;
        }
        const std::string how = options.empty() ? "loop" : "loop," + options;
        const auto mount =
            run("mount", {"-t", "btrfs", "-o", how, image.string(), root.string()}, 120);
        mounted = mount.ok();
        if (!mounted) why = "this machine does not allow a loop mount: " + mount.stderr;
    }
    ~BtrfsVolume() {
        using corvale::Shell::run;
        if (mounted && !run("umount", {root.string()}, 120).ok())
            run("umount", {"-l", root.string()}, 120);
    }
};

}  // namespace testkit
