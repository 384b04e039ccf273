#include "usage/log_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// The same walk, one folder at a time: a folder's logs in listing order, then its subfolders'.
void expectedWalk(const fs::path& folder, std::vector<std::string>& paths) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        const auto name = entry.path().filename().string();
        if (entry.is_directory()) {
            folders.push_back(entry.path());
        } else if (entry.is_regular_file() && name.size() > 6 && name.ends_with(".jsonl")) {
            paths.push_back(entry.path().string());
        }
    }
    for (const auto& child : folders) expectedWalk(child, paths);
}

}  // namespace

// Links to folders are followed after the walk (as the agents' own readers follow them), never
// into a folder read already, so neither a loop nor a second way to a folder reads a log twice.
TEST(LogFiles, EveryLogBelowInWalkOrder) {
    testkit::TempDir dir;
    const auto root = dir.folder("projects");
    for (int p = 0; p < 12; ++p) {  // enough folders and logs to be walked side by side
        const std::string project = "projects/p" + std::to_string(p);
        for (int s = 0; s < 400; ++s) dir.file(project + "/s" + std::to_string(s) + ".jsonl", "{}\n");
        dir.file(project + "/deep/er/still/d.jsonl", "{}\n");
    }
    dir.file("projects/top.jsonl", "{}\n");
    dir.file("projects/.hidden/h.jsonl", "{}\n");
    dir.file("projects/notes.json", "{}\n");
    dir.file("projects/.jsonl", "{}\n");
    dir.folder("projects/folder.jsonl");
    dir.file("elsewhere/outside.jsonl", "{}\n");
    dir.file("elsewhere/inner/in.jsonl", "{}\n");
    dir.link("projects/linked", dir / "elsewhere");
    dir.link("projects/p3/again", dir / "elsewhere/inner");  // read through "linked" already
    dir.link("projects/p4/loop", dir / "projects");           // the root itself
    dir.link("projects/p5/twin", dir / "projects/p0");        // a folder of the walk
    dir.link("projects/link.jsonl", dir / "elsewhere/outside.jsonl");
    dir.link("projects/dangling", dir / "gone");

    std::vector<std::string> expected;
    expectedWalk(root, expected);
    ASSERT_EQ(expected.size(), 12u * 401 + 2);
    // Then the folders that links lead to, each real folder once, as reached through the link.
    expected.push_back((root / "linked/outside.jsonl").string());
    expected.push_back((root / "linked/inner/in.jsonl").string());
    for (const auto& start : {root, dir.link("through-link", root)}) {
        std::vector<std::string> listed;
        for (const auto& log : usage::logFiles(start)) {
            listed.push_back(fs::path(log.path).lexically_relative(start).string());
            EXPECT_EQ(log.size, 3);
            EXPECT_GT(log.modified, 0);
        }
        std::vector<std::string> relative;
        for (const auto& path : expected) relative.push_back(fs::path(path).lexically_relative(root).string());
        EXPECT_EQ(listed, relative);
    }
    EXPECT_TRUE(usage::logFiles(dir / "missing").empty());
    EXPECT_TRUE(usage::logFiles(dir / "projects/top.jsonl").empty());
}
