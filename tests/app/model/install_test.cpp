// The login item and the installer of the real machine, each on folders of a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <cstdlib>

#include "corvale/files.h"
#include "kit/temp_dir.h"
#include "model/app_icon.h"
#include "model/autostart.h"
#include "model/desktop_entry.h"
#include "model/local_installer.h"

using namespace brindlecap;
namespace fs = std::filesystem;
using Status = LoginItem::Status;

namespace {

std::string contents(const fs::path& file) {
    return corvale::readFile(file).value_or("<none>");
}

// The error_code overload makes a missing folder give an empty list rather than throw, and sorting
// makes the comparison independent of directory order.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// Each test gets its own temporary config folder; the autostart folder under it is not created
// beforehand, so enabling the item must make it.
struct Autostart : ::testing::Test {
    testkit::TempDir config{"brindlecap-autostart"};
    fs::path folder = config / "autostart";
    AutostartLoginItem item{folder, "/home/ana/Downloads/brindlecap"};
};

}  // namespace

TEST_F(Autostart, OnWritesTheEntryAndOffRemovesIt) {
    EXPECT_EQ(item.status(), Status::notRegistered);

    ASSERT_TRUE(item.setEnabled(true));
    // The entry is named after the program in the given folder, and its text is exactly what
    // DesktopEntry::text makes for the program path.
    EXPECT_EQ(item.file(), folder / "brindlecap.desktop");
    EXPECT_EQ(contents(item.file()), DesktopEntry::text("/home/ana/Downloads/brindlecap"));
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(names(folder), std::vector<std::string>{"brindlecap.desktop"})
        << "no temporary file left";

    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(fs::exists(item.file()));
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_TRUE(item.setEnabled(false)) << "off with no entry is done already";
}

TEST_F(Autostart, AnEntrySwitchedOffIsNotEnabledAndOnReplacesIt) {
    // Either key that switches an entry off makes status report notRegistered even though the file
    // exists; enabling then writes a fresh entry over it.
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        config.file("autostart/brindlecap.desktop",
                    std::string("[Desktop Entry]\nExec=old\n") + off + "\n");
        EXPECT_EQ(item.status(), Status::notRegistered) << off;
        ASSERT_TRUE(item.setEnabled(true));
        EXPECT_EQ(item.status(), Status::enabled) << off;
    }
}

TEST_F(Autostart, AFolderThatCannotBeWrittenFails) {
    // A plain file stands where the folder should go, so the folder cannot be made; setEnabled
    // reports false and that file is left as it was.
    config.file("autostart", "a file where the folder should be");
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_EQ(contents(config / "autostart"), "a file where the folder should be");
}

TEST_F(Autostart, FollowRewritesOnlyAnEnabledEntry) {
    // With no entry written, follow creates nothing, so a login item that is off stays off after
    // the program moves.
    item.follow("/home/ana/.local/bin/brindlecap");
    EXPECT_FALSE(fs::exists(item.file())) << "off stays off";

    ASSERT_TRUE(item.setEnabled(true));
    ASSERT_TRUE(item.follow("/home/ana/.local/bin/brindlecap"));
    EXPECT_EQ(contents(item.file()), DesktopEntry::text("/home/ana/.local/bin/brindlecap"));
}

// An absolute XDG_CONFIG_HOME is used as given, while a relative one is ignored in favour of
// $HOME/.config, as the XDG base directory rules require. The earlier value is kept and put back
// at the end so later tests see the same environment.
TEST(AutostartFolder, FollowsXdgConfigHome) {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> kept =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(AutostartLoginItem::standardFolder(), fs::path("/somewhere/config/autostart"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(AutostartLoginItem::standardFolder(),
              fs::path(std::getenv("HOME")) / ".config/autostart");
    if (kept)
        ::setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

namespace {

// A temporary home with the per-user folders the installer writes into; the installer holds the
// same login item as the test, so a copy can rewrite that item's entry.
struct Install : ::testing::Test {
    testkit::TempDir home{"brindlecap-install"};
    fs::path data = home / ".local/share";
    fs::path applications = data / "applications";
    fs::path icons = data / "icons/hicolor/scalable/apps";
    fs::path bin = home / ".local/bin";
    fs::path started = home / "started";
    // The program: a script that notes how it was started.
    fs::path program =
        home.file("Downloads/brindlecap", "#!/bin/sh\necho \"$@\" > '" + started.string() + "'\n");
    std::shared_ptr<AutostartLoginItem> autostart =
        std::make_shared<AutostartLoginItem>(home / ".config/autostart", program);
    LocalInstaller installer{home.path(), data, program, autostart};

    // The script is written as a plain file, so it is made executable here; open has to start it
    // and the copy is checked for mode 0755.
    void SetUp() override { fs::permissions(program, fs::perms(0755)); }
};

}  // namespace

// isInstalled resolves symlinks and compares whole path components, so /usrlocal is not under
// /usr. A link in .local/bin pointing to Apps counts as not installed, while a link in Apps
// pointing into .local/lib counts as installed: only where the link ends matters.
TEST_F(Install, InstalledMeansTheResolvedProgramLiesUnderUsrOptOrLocal) {
    home.file("Apps/brindlecap");
    home.link(".local/bin/linked", home / "Apps/brindlecap");
    home.file(".local/lib/brindlecap/brindlecap");
    home.link("Apps/linked", home / ".local/lib/brindlecap/brindlecap");
    struct Case {
        fs::path program;
        bool installed;
    };
    const Case table[] = {
        {"/usr/bin/brindlecap", true},
        {"/usr/local/bin/brindlecap", true},
        {"/opt/brindlecap/brindlecap", true},
        {home / ".local/lib/brindlecap/brindlecap", true},
        {home / "Downloads/brindlecap", false},
        {"/usrlocal/brindlecap", false},
        {"/tmp/brindlecap", false},
        {home / ".local/bin/linked", false},
        {home / "Apps/linked", true},
    };
    for (const auto& [path, installed] : table) {
        // No login item is passed, since these cases only ask where the program lies.
        LocalInstaller at{home.path(), data, path, nullptr};
        EXPECT_EQ(at.isInstalled(), installed) << path;
    }
}

TEST_F(Install, CopyPutsTheProgramItsEntryAndItsIconInPlace) {
    // copy gives std::nullopt on success and names an InstallPart on failure.
    ASSERT_EQ(installer.copy(), std::nullopt);
    EXPECT_EQ(installer.target(), bin / "brindlecap");
    EXPECT_EQ(installer.entry(), applications / "brindlecap.desktop");
    EXPECT_EQ(installer.icon(), icons / "brindlecap.svg");
    // The copy keeps the program's bytes and its 0755 mode, and the menu entry is written for the
    // copy, not the downloaded file.
    EXPECT_EQ(contents(installer.target()), contents(program));
    EXPECT_EQ(fs::status(installer.target()).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(contents(installer.entry()), DesktopEntry::text(installer.target()));
    EXPECT_NE(contents(installer.entry()).find("\nIcon=brindlecap\n"), std::string::npos)
        << "the entry names the icon";
    EXPECT_EQ(contents(installer.icon()), AppIcon::svg());
    EXPECT_EQ(names(bin), std::vector<std::string>{"brindlecap"}) << "no temporary file left";
    EXPECT_EQ(names(applications), std::vector<std::string>{"brindlecap.desktop"});
    EXPECT_EQ(names(icons), std::vector<std::string>{"brindlecap.svg"});
}

TEST_F(Install, AnInstalledCopyIsKeptAsItIs) {
    // Files already at all three places are kept even though they differ from what copy would
    // write; only missing parts are created.
    home.file(".local/bin/brindlecap", "an older copy");
    home.file(".local/share/applications/brindlecap.desktop", "its own entry");
    home.file(".local/share/icons/hicolor/scalable/apps/brindlecap.svg", "its own icon");
    ASSERT_EQ(installer.copy(), std::nullopt);
    EXPECT_EQ(contents(installer.target()), "an older copy");
    EXPECT_EQ(contents(installer.entry()), "its own entry");
    EXPECT_EQ(contents(installer.icon()), "its own icon");

    fs::remove(installer.entry());
    fs::remove(installer.icon());
    ASSERT_EQ(installer.copy(), std::nullopt);
    EXPECT_EQ(contents(installer.entry()), DesktopEntry::text(installer.target()))
        << "a missing entry is added";
    EXPECT_EQ(contents(installer.icon()), AppIcon::svg()) << "and a missing icon";
}

// Each part that cannot be put in place is named, and nothing of the copy stays behind.
TEST_F(Install, AFailedCopyNamesThePartAndLeavesNoFileBehind) {
    struct Case {
        const char* blocked;  // a file where this folder should be
        fs::path program;
        InstallPart part;
    };
    // The first case blocks .local/bin with a file, the second names a program that does not
    // exist, and the last two block the folders of the menu entry and of the icon; each expects
    // the part it breaks.
    const Case table[] = {
        {".local/bin", program, InstallPart::program},
        {nullptr, home / "gone/brindlecap", InstallPart::program},
        {".local/share/applications", program, InstallPart::menuEntry},
        {".local/share/icons", program, InstallPart::icon},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.blocked ? c.blocked : "no program");
        // A fresh home for each case keeps one case's leftovers out of the next.
        testkit::TempDir fresh{"brindlecap-install"};
        if (c.blocked) fresh.file(c.blocked, "a file where the folder should be");
        LocalInstaller at{fresh.path(), fresh / ".local/share", c.program, nullptr};
        EXPECT_EQ(at.copy(), c.part);
        // symlink_status is used so that even a dangling link at a target would count as left
        // behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(at.target())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(at.entry())));
        EXPECT_FALSE(fs::exists(fs::symlink_status(at.icon())));
    }
}

// The item is enabled before copying, so copy must rewrite its entry to start the installed copy
// and keep it enabled.
TEST_F(Install, TheLoginItemFollowsTheMove) {
    ASSERT_TRUE(autostart->setEnabled(true));
    ASSERT_EQ(installer.copy(), std::nullopt);
    EXPECT_EQ(contents(autostart->file()), DesktopEntry::text(installer.target()));
    EXPECT_EQ(autostart->status(), Status::enabled);
}

// open reports false through its callback while no installed copy exists; after copy it starts the
// copy with --replace and this process's id, which the script writes to the started file.
TEST_F(Install, OpenStartsTheCopyToReplaceThisProcess) {
    std::optional<bool> result;
    installer.open([&](bool ok) { result = ok; });
    EXPECT_EQ(result, false) << "no copy yet";

    ASSERT_EQ(installer.copy(), std::nullopt);
    installer.open([&](bool ok) { result = ok; });
    ASSERT_EQ(result, true);
    // Polls up to 4000 times at 5 ms, about 20 seconds, until echo's closing newline shows the
    // script has finished writing.
    for (int i = 0; i < 4000 && !contents(started).ends_with("\n"); ++i) QThread::msleep(5);
    EXPECT_EQ(contents(started), "--replace " + std::to_string(::getpid()) + "\n");
}
