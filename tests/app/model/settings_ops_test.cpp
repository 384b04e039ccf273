// The settings operations: opening at login, the move to where installed applications live, and
// the project folders.
#include <gtest/gtest.h>

#include "corvale/path_guard.h"
#include "kit/fakes.h"
#include "model/app_model.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using Status = LoginItem::Status;

namespace {

// The login problem text the model sets when the login item request fails.
const QString loginFailed = u"That didn't work. Check that ~/.config/autostart can be written."_s;

struct SettingsOps : ::testing::Test {
    testkit::Harness harness;
    AppModel& model() { return harness.model(); }
    // Runs one coroutine of the model to its end.
    void await(QCoro::Task<> task) {
        harness.settle();
        EXPECT_TRUE(task.isReady());
    }
};

}  // namespace

TEST_F(SettingsOps, LoginItemFollowsWhatTheSystemHolds) {
    // With the fake system working, startsAtLogin follows the request.
    model().setStartsAtLogin(true);
    EXPECT_TRUE(model().startsAtLogin());
    EXPECT_EQ(model().loginProblem(), std::nullopt);

    // While failing, the system keeps its state, so startsAtLogin stays on and the problem is set.
    harness.loginItem->fails = true;
    model().setStartsAtLogin(false);
    EXPECT_EQ(model().loginProblem(), loginFailed);
    EXPECT_TRUE(model().startsAtLogin()) << "still on, as the system says";

    harness.loginItem->fails = false;
    model().setStartsAtLogin(false);
    EXPECT_FALSE(model().startsAtLogin());
    EXPECT_EQ(model().loginProblem(), std::nullopt) << "cleared by the next success";
    EXPECT_FALSE(model().loginNeedsApproval());
    // Every request is recorded, the failed one included.
    EXPECT_EQ(harness.loginItem->requests, (std::vector<bool>{true, false, false}));
}

TEST_F(SettingsOps, OutsideApplicationsUntilInstalled) {
    // The answer follows the installer's state each time it is asked.
    harness.installer->installed = true;
    EXPECT_FALSE(model().isOutsideApplications());
    harness.installer->installed = false;
    EXPECT_TRUE(model().isOutsideApplications());
}

TEST_F(SettingsOps, MoveCopiesOpensAndQuits) {
    struct Case {
        std::optional<InstallPart> fails;
        bool starts;
        std::optional<QString> problem;
        int opened, quitted;
    };
    // Every case copies once. A failure in the program, the menu entry or the icon sets its own
    // message and neither opens nor quits. If the copy cannot be started, it is opened once but
    // the app does not quit.
    const Case table[] = {
        {std::nullopt, true, std::nullopt, 1, 1},
        {InstallPart::program, true,
         u"Couldn't copy it. Check that ~/.local/bin can be written."_s, 0, 0},
        {InstallPart::menuEntry, true,
         u"Couldn't add it to the applications menu. Check that ~/.local/share/applications can "
         u"be written."_s,
         0, 0},
        {InstallPart::icon, true,
         u"Couldn't add its icon. Check that ~/.local/share/icons can be written."_s, 0, 0},
        {std::nullopt, false, u"Couldn't open the copy in ~/.local/bin."_s, 1, 0},
    };
    for (const auto& [fails, starts, problem, opened, quitted] : table) {
        testkit::Harness fresh;
        fresh.installer->fails = fails;
        fresh.installer->starts = starts;
        // The task is kept until settle has run it to the end.
        const auto task = fresh.model().moveToApplications();
        fresh.settle();
        EXPECT_TRUE(task.isReady());
        EXPECT_EQ(fresh.model().moveProblem(), problem);
        EXPECT_EQ(fresh.installer->copied, 1);
        EXPECT_EQ(fresh.installer->opened, opened);
        EXPECT_EQ(fresh.installer->quitted, quitted);
    }
}

TEST_F(SettingsOps, AddingAsksForFoldersInTheHomeFolder) {
    // The picker has no answers, which counts as a cancel.
    await(model().addProjectFolders());
    ASSERT_EQ(harness.picker->requests.size(), 1U);
    const PickRequest& asked = harness.picker->requests.front();
    EXPECT_EQ(asked.message, u"Choose the folders with your projects"_s);
    EXPECT_EQ(asked.prompt, u"Add"_s);
    EXPECT_FALSE(asked.files);
    EXPECT_TRUE(asked.folders);
    EXPECT_TRUE(asked.several);
    // The picker starts in the home folder.
    EXPECT_EQ(asked.start, model().home());
    EXPECT_EQ(model().chosenFolders(), std::nullopt) << "cancelled: nothing changes";
    // A cancel leaves the folders unset and starts no scan.
    EXPECT_EQ(harness.disk->scans, 0);
}

TEST_F(SettingsOps, AddingKeepsWhatPassesAndSaysWhatWasRefused) {
    harness.disk->projectFolders = {"/home/ana/Projects"};
    // Refuses Documents and Library and puts any other folder in front of the current list.
    harness.disk->adding = [](const fs::path& folder, std::vector<std::string> folders) {
        if (folder.filename() == "Documents")
            throw corvale::Refusal("Documents is protected; Brindlecap doesn't clean there.");
        if (folder.filename() == "Library")
            throw corvale::Refusal("Library is for apps, not projects.");
        folders.insert(folders.begin(), folder.string());
        return folders;
    };
    // Of the three picked, only Developer is accepted; both refusals are kept, joined by a space
    // in pick order.
    harness.picker->answers = {{"/home/ana/Documents", "/home/ana/Developer", "/home/ana/Library"}};
    await(model().addProjectFolders());
    EXPECT_EQ(model().chosenFolders(),
              (std::vector<std::string>{"/home/ana/Developer", "/home/ana/Projects"}));
    // The accepted list is saved to the settings too.
    EXPECT_EQ(harness.defaults->strings("projectFolders"), model().chosenFolders());
    EXPECT_EQ(
        model().folderProblem(),
        u"Documents is protected; Brindlecap doesn't clean there. Library is for apps, not projects."_s);
    // One rescan follows the accepted change.
    EXPECT_EQ(harness.disk->scans, 1);
}

TEST_F(SettingsOps, AddingWhatIsCoveredChangesNothing) {
    harness.disk->projectFolders = {"/home/ana/Projects"};
    harness.disk->adding = [](const fs::path&,
                              const std::vector<std::string>&) -> std::vector<std::string> {
        // Every addition is refused.
        throw corvale::Refusal("~/Projects already covers it.");
    };
    harness.picker->answers = {{"/home/ana/Projects/app"}};
    await(model().addProjectFolders());
    // Nothing is stored and no scan runs, yet the refusal is shown.
    EXPECT_EQ(model().chosenFolders(), std::nullopt);
    EXPECT_EQ(model().folderProblem(), u"~/Projects already covers it."_s);
    EXPECT_EQ(harness.disk->scans, 0);

    harness.disk->adding = [](const fs::path& folder, std::vector<std::string> folders) {
        folders.push_back(folder.string());
        return folders;
    };
    harness.picker->answers = {{"/home/ana/Code"}};
    await(model().addProjectFolders());
    EXPECT_EQ(model().folderProblem(), std::nullopt) << "cleared by an accepted choice";
}

TEST_F(SettingsOps, RemovingStoresTheListAndRescansAlways) {
    harness.disk->projectFolders = {"/home/ana/Projects", "/home/ana/Code"};
    // A problem left over from before, which removing clears.
    model().folderProblem.set(u"Earlier trouble."_s);
    // Removing a folder that is not listed still saves the found folders as the chosen ones,
    // clears the problem and rescans.
    model().removeProjectFolder("/home/ana/Elsewhere");
    EXPECT_EQ(model().chosenFolders(), harness.disk->projectFolders)
        << "the found folders, now chosen";
    EXPECT_EQ(model().folderProblem(), std::nullopt);
    harness.settle();
    EXPECT_EQ(harness.disk->scans, 1);

    // Removing a listed folder saves what is left and rescans again.
    model().removeProjectFolder("/home/ana/Code");
    EXPECT_EQ(model().chosenFolders(), (std::vector<std::string>{"/home/ana/Projects"}));
    EXPECT_EQ(harness.defaults->strings("projectFolders"), model().chosenFolders());
    harness.settle();
    EXPECT_EQ(harness.disk->scans, 2);
}
