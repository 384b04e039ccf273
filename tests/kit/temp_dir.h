#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testkit {

// A fresh folder under the temporary folder, removed with everything in it at the end (also what
// lies deeper than a path can name).
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "brindlecap-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path file(const std::filesystem::path& relative, std::string_view content = "") const;
    // Creates a folder (and its parents) and returns its path.
    std::filesystem::path folder(const std::filesystem::path& relative) const;
    // Creates a symbolic link at `relative` pointing to `target` (taken as is) and returns its path.
    std::filesystem::path link(const std::filesystem::path& relative, const std::filesystem::path& target) const;

private:
    std::filesystem::path path_;
};

// Sets the modification time (and the access time, the same unless given) of the item itself, a
// link not followed; seconds since 1970. False when the system refuses.
bool setTimes(const std::filesystem::path& path, double modified, std::optional<double> accessed = std::nullopt);

// Writes a file of `bytes` bytes whose blocks are all allocated (not sparse), creating its folders.
// False when the system refuses.
bool allocate(const std::filesystem::path& file, std::int64_t bytes);

// A temporary home folder: scanners and stores are given this, never the real home.
using FakeHome = TempDir;

// The folder of the tests' fixture files (tests/fixtures).
std::filesystem::path fixtures();

}  // namespace testkit
