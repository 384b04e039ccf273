#pragma once

// A real file system on a loop image in a temporary folder, mounted for the test's lifetime.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/shell.h"
#include "kit/temp_dir.h"

namespace testkit {

// `kind` is "btrfs" or "ext4", mounted with `options` after "loop". `why` says what stopped it when
// `mounted` is false.
struct LoopVolume {
    TempDir dir;
    std::filesystem::path image = dir / "volume.img";
    std::filesystem::path root = dir.folder("mnt");
    std::string kind;
    std::string options;
    bool mounted = false;
    std::string why;

    explicit LoopVolume(std::string type, std::string mountOptions = "")
        : kind(std::move(type)), options(std::move(mountOptions)) {
        const std::string mkfs = "mkfs." + kind;
        if (::geteuid() != 0) {
            why = "mounting a loop image needs root";
            return;
        }
        if (!corvale::Shell::find(mkfs)) {
            why = mkfs + " is not installed";
            return;
        }
        if (::truncate(dir.file("volume.img").c_str(), 512 << 20) != 0) {
            why = "no room for the image";
            return;
        }
        const std::vector<std::string> args =
            kind == "ext4" ? std::vector<std::string>{"-q", "-F", "-b", "4096", image.string()}
                           : std::vector<std::string>{"-q", "-f", image.string()};
        if (const auto made = corvale::Shell::run(mkfs, args, 120); !made.ok()) {
            why = mkfs + " failed: " + made.stderr;
            return;
        }
        mount();
    }
    ~LoopVolume() { unmount(true); }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    // ext4 only: overwrites the first block of the folder's entries with noise, so that listing the
    // folder fails with EBADMSG ("Bad message") while opening it still works. The reason when it
    // can't.
    std::optional<std::string> damageFolder(const std::filesystem::path& folder) {
        const std::string inside = "/" + folder.lexically_relative(root).string();
        if (!unmount(false)) return "the volume would not unmount";
        const auto blocks =
            corvale::Shell::run("debugfs", {"-R", "blocks " + inside, image.string()}, 60);
        const long block = std::strtol(blocks.stdout.c_str(), nullptr, 10);
        std::optional<std::string> failed;
        if (!blocks.ok() || block <= 0) {
            failed = "debugfs found no block for " + inside + ": " + blocks.stderr;
        } else {
            std::string noise(4096, '\0');
            std::uint64_t x = 0x9E3779B97F4A7C15ull;
            for (auto& c : noise) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                c = static_cast<char>(x);
            }
            const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::pwrite(fd, noise.data(), noise.size(), block * 4096L) != 4096)
                failed = "can't write the image";
            if (fd >= 0) ::close(fd);
        }
        mount();
        if (!mounted) return "the volume would not mount again: " + why;
        return failed;
    }

private:
    void mount() {
        std::string how = kind == "ext4" ? "loop,errors=continue" : "loop";
        if (!options.empty()) how += "," + options;
        const auto done = corvale::Shell::run(
            "mount", {"-t", kind, "-o", how, image.string(), root.string()}, 120);
        mounted = done.ok();
        if (!mounted) why = "this machine does not allow a loop mount: " + done.stderr;
    }
    // `lazily`: detached now, released once nothing uses it.
    bool unmount(bool lazily) {
        if (!mounted) return true;
        mounted = !corvale::Shell::run("umount", {root.string()}, 120).ok();
        if (mounted && lazily && corvale::Shell::run("umount", {"-l", root.string()}, 120).ok())
            mounted = false;
        return !mounted;
    }
};

}  // namespace testkit
