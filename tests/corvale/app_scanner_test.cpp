/*
 * Tests the application scanner and its rules. AppRules::judge turns one app's facts into a
 * verdict, or none, against a 90-day limit. AppScanner::scan walks the application folders a
 * FakeAppPlatform lists, takes AppImages and application folders, and dates each one by the
 * program it runs through the platform's opened map. Command links, launch definitions and in-use
 * paths then block a row or add a note to it. The last test checks the real Linux platform's
 * folders and its file-time dates. Helpers write plists, desktop entries and owner-runnable files
 * into a FakeHome.
 */
#include "corvale/app_scanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>

#include "corvale/paths.h"
#include "kit/temp_dir.h"
#include "leftover_home.h"

using namespace corvale;
using namespace leftovertest;
using testkit::FakeHome;
namespace fs = std::filesystem;

namespace {

// Wraps the given key and value markup in a complete property-list document with a single
// top-level dict.
std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
           body + "</dict></plist>";
}

// One key followed by a string value, to be placed inside the dict that plist builds.
std::string key(const std::string& name, const std::string& value) {
    return "<key>" + name + "</key><string>" + value + "</string>";
}

// A file the owner may run.
fs::path executable(const FakeHome& home, const fs::path& where) {
    const fs::path path = home.file(where, "#!/bin/sh\n");
    // owner_all gives only the owner read, write and execute, which is enough for the scanner to
    // count the file as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// The Exec line is written as given, so callers add their own quoting and field codes.
std::string desktopEntry(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=App\nExec=" + exec + "\n";
}

// Returns the first row with that title, or nullptr when none matches, so tests can assert
// absence.
const Candidate* find(const ScanResult& result, const std::string& title) {
    for (const auto& candidate : result.candidates) {
        if (candidate.title() == title) return &candidate;
    }
    return nullptr;
}

std::vector<std::string> titles(const ScanResult& result) {
    std::vector<std::string> all;
    for (const auto& candidate : result.candidates) all.push_back(candidate.title());
    std::sort(all.begin(), all.end());  // listing order within a folder is the file system's
    return all;
}

}  // namespace

// Facts are given in order: the app id, whether it is in use, days since last opened, days since
// installed, its commands, whether it runs in the background, and whether it has an extension.
// When an opened date exists, it wins over the install date: the "89 days" case is unflagged
// despite 500 days installed. The limit is inclusive, so 90 days is flagged. "com.applesauce.x" is
// still judged, so not every id starting with "com.apple" is exempt.
TEST(AppRules, Judge) {
    struct Case {
        const char* name;
        AppFacts facts;
        std::optional<Verdict> verdict;
    };
    const auto days = [](std::int64_t n) { return std::optional<std::int64_t>(n); };
    const Case cases[] = {
        {"89 days", {{}, false, days(89), days(500), {}, false, false}, std::nullopt},
        {"90 days",
         {{}, false, days(90), {}, {}, false, false},
         Verdict{Safety::review, "Not opened in 90 days."}},
        {"never opened",
         {{}, false, {}, days(120), {}, false, false},
         Verdict{Safety::review, "Never opened, installed 120 days ago."}},
        {"no dates", {{}, false, {}, {}, {}, false, false}, std::nullopt},
        {"system app", {"com.apple.Safari", false, days(900), {}, {}, false, false}, std::nullopt},
        {"apple-like",
         {"com.applesauce.x", false, days(900), {}, {}, false, false},
         Verdict{Safety::review, "Not opened in 900 days."}},
        {"in use", {{}, true, days(900), {}, {}, false, false}, std::nullopt},
        {"commands",
         {{}, false, days(100), {}, {"a", "b", "c", "d"}, true, true},
         Verdict{Safety::blocked, "Still provides terminal commands: a, b, c."}},
        {"background and extension",
         {{}, false, days(100), {}, {}, true, true},
         Verdict{Safety::review, "Not opened in 100 days. Does run in the background."}},
        {"extension",
         {{}, false, {}, days(100), {}, false, true},
         Verdict{Safety::review,
                 "Never opened, installed 100 days ago. Contains an extension you might use."}},
    };
    // 90 is the day limit the verdicts above are measured against.
    for (const auto& c : cases) EXPECT_EQ(AppRules::judge(c.facts, 90), c.verdict) << c.name;
}

// AppImages and application folders in both folders, told apart from what is neither, each dated
// by the program it runs.
TEST(AppScanner, OffersApplicationsNotRunForLong) {
    FakeHome home;
    Sizes sizes;
    FakeAppPlatform platform;
    // Two application folders; Second, in the second one, must be found too.
    platform.apps = {home / "Applications", home / ".local/opt"};
    platform.desktop = home / ".local/share/applications";
    const fs::path old = executable(home, "Applications/Old-1.2-x86_64.AppImage");
    const fs::path recent = executable(home, "Applications/Recent.appimage");
    const fs::path busy = executable(home, "Applications/Busy.AppImage");
    const fs::path unknown = executable(home, "Applications/Unknown.AppImage");
    const fs::path second = executable(home, ".local/opt/Second.AppImage");
    // A link to an AppImage and a folder named like one are not listed on their own.
    home.link("Applications/Linked.AppImage", old);
    home.folder("Applications/Folder.AppImage");
    // Folders: run by the program their desktop entry names, the one named like them, or their only one.
    executable(home, "Applications/Editor/editor-bin");
    executable(home, "Applications/Editor/crash-handler");
    home.file("Applications/Editor/resources/app.asar");
    home.file(".local/share/applications/org.example.Editor.desktop",
              desktopEntry("\"" + (home / "Applications/Editor/editor-bin").string() + "\" %U"));
    // With no entry, "Tool" matches the folder name "tool" and is the one that decides; helper is
    // ignored.
    executable(home, ".local/opt/tool/Tool");
    executable(home, ".local/opt/tool/helper");
    executable(home, ".local/opt/studio/bin/studio.sh");
    // The desktop entry can also sit inside the application folder itself, naming a program in a
    // subfolder.
    home.file(".local/opt/studio/studio.desktop", desktopEntry((home / ".local/opt/studio/bin/studio.sh").string()));
    executable(home, ".local/opt/single/run");
    // Its desktop entry carries a com.apple id, and the expected titles leave this folder out.
    executable(home, ".local/opt/apple/apple-music");
    home.file(".local/share/applications/com.apple.Music.desktop",
              desktopEntry((home / ".local/opt/apple/apple-music").string()));
    // Two programs with no entry and no matching name give no program, so "two" is not listed, and
    // neither is docs, which has no program at all.
    executable(home, ".local/opt/two/a");
    executable(home, ".local/opt/two/b");
    home.file(".local/opt/docs/README");

    for (const auto& program :
         {second, busy, home / "Applications/Editor/editor-bin", home / ".local/opt/tool/Tool",
          home / ".local/opt/studio/bin/studio.sh", home / ".local/opt/single/run",
          home / ".local/opt/apple/apple-music", home / ".local/opt/two/a", home / ".local/opt/two/b",
          home / "Applications/Editor/crash-handler", home / ".local/opt/tool/helper"}) {
        // Every program, helpers included, gets the same date, so a missing folder is missing
        // because of which program was chosen, not because of its date.
        platform.opened[program] = {true, now - 200 * day};
    }
    platform.opened[old] = {true, now - 90 * day};
    // One day short of the limit, so Recent stays out while Old, at exactly 90 days, is offered.
    platform.opened[recent] = {true, now - 89 * day};
    platform.addedDates[unknown] = now - 500 * day;  // yet nobody can tell whether it ran
    sizes.set(old, 70'000'000);

    ScanContext scan = context(home.path());
    // Busy is opened 200 days ago but is in use, which keeps it out.
    scan.inUse = InUse({busy.string()}, true);
    const auto result = AppScanner::scan(scan, platform);
    EXPECT_EQ(titles(result),
              (std::vector<std::string>{"Editor", "Old-1.2-x86_64", "Second", "single", "studio", "tool"}));

    const Candidate* candidate = find(result, "Old-1.2-x86_64");
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->id(), "apps:" + old.string());
    EXPECT_EQ(candidate->reason(), "Not opened in 90 days.");
    EXPECT_EQ(candidate->safety(), Safety::review);
    EXPECT_EQ(candidate->action(), CleanupAction(CleanupAction::Trash{{old}}));
    EXPECT_EQ(candidate->bytes(), 70'000'000);
    EXPECT_EQ(candidate->lastUsed(), now - 90 * day);
    EXPECT_EQ(candidate->location(), old);
    const Candidate* editor = find(result, "Editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->action(), CleanupAction(CleanupAction::Trash{{home / "Applications/Editor"}}));
    EXPECT_EQ(editor->reason(), "Not opened in 200 days.");

    // The program a desktop entry names is the one that dates the folder.
    platform.opened[home / "Applications/Editor/editor-bin"] = {true, now - 10 * day};
    // crash-handler is still 200 days old, yet Editor drops out, because the program named by the
    // desktop entry alone dates the folder.
    EXPECT_FALSE(find(AppScanner::scan(scan, platform), "Editor"));

    // With false as the context's second argument, the scan yields no rows at all.
    EXPECT_TRUE(AppScanner::scan(context(home.path(), false), platform).candidates.empty());
}

// Commands, launch definitions and the in-use test all see the applications' real paths, here
// reached through a linked applications folder.
TEST(AppScanner, CommandsAndLaunchDefinitions) {
    FakeHome home;
    FakeAppPlatform platform;
    // The application folder is reached through a link, and rows keep that linked path as their
    // location.
    platform.apps = {home.link("linked-apps", home / "Applications")};
    // A command folder that does not exist must not stop the scan.
    platform.commands = {home / "bin", home / "missing-bin"};
    platform.launches = {{home / "agents", LaunchFolder::Format::propertyList},
                         {home / "units", LaunchFolder::Format::execLines},
                         {home / "autostart", LaunchFolder::Format::execLines}};
    const fs::path real = home / "Applications";
    for (const char* name : {"Cmd", "Bg", "Unit", "Desktop", "Bare", "Big", "Busy", "Prefix"}) {
        const fs::path app = executable(home, fs::path("Applications") / (std::string(name) + ".AppImage"));
        // Opened dates are keyed by the linked path, the one the scan walks.
        platform.opened[home / "linked-apps" / app.filename()] = {true, now - 100 * day};
    }
    for (const char* name : {"tools", "daemon"}) {
        executable(home, fs::path("Applications") / name / name);
        platform.opened[home / "linked-apps" / name / name] = {true, now - 100 * day};
    }
    // Four links to Cmd appear in the reason as "a, b, c": sorted, and cut at three.
    for (const char* command : {"d", "b", "a", "c"}) home.link(fs::path("bin") / command, real / "Cmd.AppImage");
    home.link("bin/t", real / "tools/tools");
    // A command linking outside the applications is not tied to any app.
    home.link("bin/elsewhere", "/usr/bin/env");
    // The first string of ProgramArguments names the program that runs in the background.
    home.file("agents/bg.plist", plist("<key>ProgramArguments</key><array><string>" + (real / "Bg.AppImage").string() +
                                       "</string><string>--quiet</string></array>"));
    // A megabyte of padding makes this plist too large to be read, so Big gets no background note.
    home.file("agents/big.plist",
              plist(key("Program", (real / "Big.AppImage").string()) + std::string(1 << 20, ' ')));
    // Text that is not a property list is not read, even though it names Bare.
    home.file("agents/not-a-plist", "Program=" + (real / "Bare.AppImage").string());
    ASSERT_EQ(::mkfifo((home / "agents/fifo").c_str(), 0600), 0);  // read, it would hang the scan
    // Spaces around "=" and a leading "-" before the path still count as launching Unit.
    home.file("units/unit.service", "[Service]\nExecStart = -" + (real / "Unit.AppImage").string() + " --x\n");
    home.file("units/daemon.service", "[Service]\nExecStart=" + (real / "daemon/daemon").string() + "\n");
    // Only ExecStart counts, and a path that merely starts with Prefix.AppImage is not Prefix.
    home.file("units/other.service", "[Service]\nDescription=" + (real / "Bare.AppImage").string() + "\n" +
                                         "ExecStart=" + (real / "Prefix.AppImage.old").string() + "\n");
    home.file("autostart/desktop.desktop", desktopEntry("'" + (real / "Desktop.AppImage").string() + "'"));

    ScanContext scan = context(home.path());
    // The in-use path is the real one, not the linked one.
    scan.inUse = InUse({(real / "Busy.AppImage").string()}, true);
    const auto result = AppScanner::scan(scan, platform);
    const std::pair<const char*, const char*> expected[] = {
        {"Bg", "Not opened in 100 days. Does run in the background."},
        {"Unit", "Not opened in 100 days. Does run in the background."},
        {"Desktop", "Not opened in 100 days. Does run in the background."},
        {"daemon", "Not opened in 100 days. Does run in the background."},
        {"Bare", "Not opened in 100 days."},
        {"Big", "Not opened in 100 days."},
        {"Prefix", "Not opened in 100 days."},
    };
    for (const auto& [title, reason] : expected) {
        const Candidate* candidate = find(result, title);
        ASSERT_TRUE(candidate) << title;
        EXPECT_EQ(candidate->reason(), reason) << title;
        EXPECT_EQ(candidate->safety(), Safety::review) << title;
    }
    const Candidate* cmd = find(result, "Cmd");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->reason(), "Still provides terminal commands: a, b, c.");
    EXPECT_EQ(cmd->safety(), Safety::blocked);
    EXPECT_FALSE(cmd->action());
    EXPECT_EQ(cmd->location(), home / "linked-apps/Cmd.AppImage");
    ASSERT_TRUE(find(result, "tools"));
    EXPECT_EQ(find(result, "tools")->reason(), "Still provides terminal commands: t.");
    EXPECT_FALSE(find(result, "Busy"));
}

TEST(AppPlatform, LinuxFoldersAndDates) {
    const auto& platform = systemAppPlatform();
    FakeHome home;
    EXPECT_EQ(platform.applicationFolders(home.path()),
              (std::vector<fs::path>{home / "Applications", home / ".local/opt"}));
    // Command folders come from the real home, not the fake one passed to the other calls.
    EXPECT_EQ(platform.commandFolders(), (std::vector<fs::path>{homeFolder() / ".local/bin", "/usr/local/bin"}));
    EXPECT_EQ(platform.desktopEntries(home.path()), home / ".local/share/applications");
    std::vector<fs::path> launches;
    for (const auto& folder : platform.launchFolders(home.path())) launches.push_back(folder.path);
    EXPECT_EQ(launches,
              (std::vector<fs::path>{"/Library/LaunchAgents", "/Library/LaunchDaemons",
                                     home / "Library/LaunchAgents", home / ".config/systemd/user",
                                     home / ".config/autostart"}));

    const fs::path app = executable(home, "Applications/Tool.AppImage");
    const Date accessed = now - 100 * day;
    // lastOpened must report the access time set here, 100 days ago.
    setTimes(app, now - 300 * day, accessed);
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(app.c_str(), &volume), 0);
    // On a volume mounted noatime or read-only, access times say nothing, so the date is reported
    // as unknown.
    if (volume.f_flag & (ST_NOATIME | ST_RDONLY)) {
        EXPECT_FALSE(platform.lastOpened(app).known);
    } else {
        const auto opened = platform.lastOpened(app);
        ASSERT_TRUE(opened.known);
        EXPECT_NEAR(*opened.date, accessed, 1e-3);
    }
    EXPECT_FALSE(platform.lastOpened(home / "Applications/Missing.AppImage").known);
    EXPECT_FALSE(platform.lastOpened(home / "Applications").known);

    // When the platform gives an added date at all, it must be within an hour of now, since the
    // file was just created.
    if (const auto added = platform.added(app)) {
        EXPECT_LT(std::abs(*added - currentDate()), 3600);
    }
    EXPECT_FALSE(platform.added(home / "Applications/Missing.AppImage"));
}
