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

std::string plist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>)" +
           body + "</dict></plist>";
}

std::string key(const std::string& name, const std::string& value) {
    return "<key>" + name + "</key><string>" + value + "</string>";
}

// An application bundle with an identifier and a main executable "main".
fs::path bundle(const FakeHome& home, const fs::path& where,
                const std::string& id = "org.example.app") {
    home.file(where / "Contents/Info.plist",
              plist(key("CFBundleIdentifier", id) + key("CFBundleExecutable", "main")));
    home.file(where / "Contents/MacOS/main", "#!");
    return home / where;
}

const Candidate* find(const ScanResult& result, const std::string& title) {
    for (const auto& candidate : result.candidates) {
        if (candidate.title() == title) return &candidate;
    }
    return nullptr;
}

}  // namespace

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
    for (const auto& c : cases) EXPECT_EQ(AppRules::judge(c.facts, 90), c.verdict) << c.name;
}

TEST(AppScanner, OffersApplicationsNotOpenedForLong) {
    FakeHome home;
    Sizes sizes;
    FakeAppPlatform platform;
    platform.apps = {home / "Applications", home / "More"};
    const fs::path old = bundle(home, "Applications/Old.app");
    const fs::path recent = bundle(home, "Applications/Recent.app");
    const fs::path never = bundle(home, "Applications/Never.app");
    const fs::path unknown = bundle(home, "Applications/Unknown.app");
    const fs::path apple = bundle(home, "Applications/Apple.app", "com.apple.Pages");
    const fs::path busy = bundle(home, "Applications/Busy.app");
    const fs::path deep = bundle(home, "Applications/Utilities/Deep.app");
    const fs::path second = bundle(home, "More/Second.app");
    home.link("Applications/Tool.app", old);
    home.file("Applications/Notes.app", "not a bundle");
    for (const auto& app : {old, apple, busy, deep, second, home / "Applications/Tool.app"}) {
        platform.opened[app] = {true, now - 200 * day};
    }
    platform.opened[old] = {true, now - 90 * day};
    platform.opened[recent] = {true, now - 89 * day};
    platform.opened[never] = {true, std::nullopt};
    platform.addedDates[never] = now - 120 * day;
    platform.addedDates[unknown] = now - 500 * day;  // yet nobody can tell whether it was opened
    sizes.set(old, 70'000'000);

    ScanContext scan = context(home.path());
    scan.inUse = InUse({(busy / "Contents/MacOS/main").string()}, true);
    const auto result = AppScanner::scan(scan, platform);
    std::vector<std::string> titles;
    for (const auto& candidate : result.candidates) titles.push_back(candidate.title());
    std::sort(titles.begin(),
              titles.end() - 1);  // listing order within a folder is the file system's
    EXPECT_EQ(titles, (std::vector<std::string>{"Never", "Old", "Second"}));

    const Candidate* candidate = find(result, "Old");
    EXPECT_EQ(candidate->id(), "apps:" + old.string());
    EXPECT_EQ(candidate->reason(), "Not opened in 90 days.");
    EXPECT_EQ(candidate->safety(), Safety::review);
    EXPECT_EQ(candidate->action(), CleanupAction(CleanupAction::Trash{{old}}));
    EXPECT_EQ(candidate->bytes(), 70'000'000);
    EXPECT_EQ(candidate->lastUsed(), now - 90 * day);
    EXPECT_EQ(candidate->location(), old);
    EXPECT_EQ(find(result, "Never")->reason(), "Never opened, installed 120 days ago.");
    EXPECT_FALSE(find(result, "Never")->lastUsed());

    EXPECT_TRUE(AppScanner::scan(context(home.path(), false), platform).candidates.empty());
}

// Commands, launch definitions and the in-use test all see the applications' real paths, here
// reached through a linked applications folder.
TEST(AppScanner, CommandsLaunchDefinitionsAndExtensions) {
    FakeHome home;
    FakeAppPlatform platform;
    platform.apps = {home.link("linked-apps", home / "Applications")};
    platform.commands = {home / "bin", home / "missing-bin"};
    platform.launches = {{home / "agents", LaunchFolder::Format::propertyList},
                         {home / "units", LaunchFolder::Format::execLines},
                         {home / "autostart", LaunchFolder::Format::execLines}};
    const fs::path real = home / "Applications";
    for (const char* name :
         {"Cmd", "Bg", "Ext", "SysExt", "Unit", "Desktop", "Bare", "Big", "Busy"}) {
        const fs::path app = bundle(home, fs::path("Applications") / (std::string(name) + ".app"));
        platform.opened[home / "linked-apps" / app.filename()] = {true, now - 100 * day};
    }
    for (const char* command : {"d", "b", "a", "c"})
        home.link(fs::path("bin") / command, real / "Cmd.app/Contents/MacOS/main");
    home.link("bin/elsewhere", "/usr/bin/env");
    home.file("agents/bg.plist",
              plist("<key>ProgramArguments</key><array><string>" + (real / "Bg.app").string() +
                    "/Contents/MacOS/main</string><string>--quiet</string></array>"));
    home.file("agents/bare.plist", plist(key("Program", (real / "Bare.app").string())));
    home.file("agents/sibling.plist",
              plist(key("Program", (real / "Bare.application/x").string())));
    home.file("agents/big.plist",
              plist(key("Program", (real / "Big.app/x").string()) + std::string(1 << 20, ' ')));
    home.file("agents/not-a-plist", "Program=" + (real / "Bare.app/x").string());
    ASSERT_EQ(::mkfifo((home / "agents/fifo").c_str(), 0600), 0);  // read, it would hang the scan
    home.file(
        "units/unit.service",
        "[Service]\nExecStart = -" + (real / "Unit.app/Contents/MacOS/main").string() + " --x\n");
    home.file("units/other.service",
              "[Service]\nDescription=" + (real / "Bare.app/").string() + "\n");
    home.file("autostart/desktop.desktop",
              "[Desktop Entry]\nExec=" + (real / "Desktop.app/Contents/MacOS/main").string());
    home.file("Applications/Bg.app/Contents/PlugIns/Share.appex/Info.plist");
    home.folder("Applications/Ext.app/Contents/PlugIns/Share.appex");
    home.folder("Applications/SysExt.app/Contents/Library/SystemExtensions/x.systemextension");
    home.folder("Applications/Bare.app/Contents/PlugIns/readme.txt");

    ScanContext scan = context(home.path());
    scan.inUse = InUse({(real / "Busy.app/Contents/MacOS/main").string()}, true);
    const auto result = AppScanner::scan(scan, platform);
    const std::pair<const char*, const char*> expected[] = {
        {"Bg", "Not opened in 100 days. Does run in the background."},
        {"Ext", "Not opened in 100 days. Contains an extension you might use."},
        {"SysExt", "Not opened in 100 days. Contains an extension you might use."},
        {"Unit", "Not opened in 100 days. Does run in the background."},
        {"Desktop", "Not opened in 100 days. Does run in the background."},
        {"Bare", "Not opened in 100 days."},
        {"Big", "Not opened in 100 days."},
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
    EXPECT_EQ(cmd->location(), home / "linked-apps/Cmd.app");
    EXPECT_FALSE(find(result, "Busy"));
}

TEST(AppPlatform, LinuxFoldersAndDates) {
    const auto& platform = systemAppPlatform();
    FakeHome home;
    EXPECT_EQ(platform.applicationFolders(home.path()),
              (std::vector<fs::path>{"/Applications", home / "Applications"}));
    EXPECT_EQ(platform.commandFolders().back(), homeFolder() / ".local/bin");
    std::vector<fs::path> launches;
    for (const auto& folder : platform.launchFolders(home.path())) launches.push_back(folder.path);
    EXPECT_EQ(launches,
              (std::vector<fs::path>{"/Library/LaunchAgents", "/Library/LaunchDaemons",
                                     home / "Library/LaunchAgents", home / ".config/systemd/user",
                                     home / ".config/autostart"}));

    const fs::path app = bundle(home, "Applications/Tool.app");
    const Date accessed = now - 100 * day;
    setTimes(app / "Contents/MacOS/main", now - 300 * day, accessed);
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(app.c_str(), &volume), 0);
    if (volume.f_flag & (ST_NOATIME | ST_RDONLY)) {
        EXPECT_FALSE(platform.lastOpened(app).known);
    } else {
        const auto opened = platform.lastOpened(app);
        ASSERT_TRUE(opened.known);
        EXPECT_NEAR(*opened.date, accessed, 1e-3);
    }
    // Without a main executable, or with one named outside the bundle, nobody can tell.
    home.folder("Applications/Bare.app/Contents");
    EXPECT_FALSE(platform.lastOpened(home / "Applications/Bare.app").known);
    home.file("Applications/Bare.app/Contents/Info.plist",
              plist(key("CFBundleExecutable", "../../Tool.app/Contents/MacOS/main")));
    EXPECT_FALSE(platform.lastOpened(home / "Applications/Bare.app").known);

    if (const auto added = platform.added(app)) {
        EXPECT_LT(std::abs(*added - currentDate()), 3600);
    }
    EXPECT_FALSE(platform.added(home / "Applications/Missing.app"));
}
