// The settings file as the model meets it: huge lists, deep nesting, and a file that cannot be
// saved or was set aside, said once on Settings' problem line.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "corvale/files.h"
#include "kit/fakes.h"
#include "model/app_model.h"
#include "model/defaults.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A harness whose settings file holds `text` before the model reads it.
void storeText(testkit::Harness& harness, const std::string& text) {
    // The old Defaults is dropped first, then the file is written, and only then does a new
    // Defaults read it.
    harness.defaults.reset();
    harness.folder.file("config/settings.json", text);
    harness.defaults = std::make_shared<Defaults>(harness.defaultsFile());
}

QString shown(const fs::path& file) {
    // Paths in messages are wrapped with Wording::isolated, as the model shows them.
    return Wording::isolated(file.string());
}

}  // namespace

TEST(SettingsFile, ListsAreBoundedDistinctAndProjectFoldersChecked) {
    testkit::Harness harness;
    std::vector<std::string> tools, projects;
    // 100,000 tool entries, where each of 50,000 values appears twice, and 100,000 distinct
    // project folders.
    for (int i = 0; i < 100'000; ++i) {
        tools.push_back("/tools/" + std::to_string(i % 50'000));  // each twice
        projects.push_back("/home/p" + std::to_string(i));
    }
    // Two copies of /home/p1 go in front, making 100,002 stored project entries.
    projects.insert(projects.begin(), {"/home/p1", "/home/p1"});
    harness.defaults->setStrings("toolFolders", tools);
    harness.defaults->setStrings("projectFolders", projects);
    std::vector<std::string> checked;
    // Records the folders the model asks to check and accepts only /home/p0.
    harness.disk->checking = [&](const std::vector<std::string>& folders) {
        checked = folders;
        return std::vector<std::string>{"/home/p0"};  // what passes the rules
    };
    AppModel& model = harness.model();

    // Tool folders are cut to 256 distinct ones in first-seen order; the first 50,000 entries are
    // already distinct, so index 255 is /tools/255.
    ASSERT_EQ(model.toolFolders().size(), 256u);
    EXPECT_EQ(model.toolFolders()[255], "/tools/255");
    EXPECT_EQ(harness.usage->searchFolders.size(), 256u);
    // Project folders are also cut to 256 distinct ones before checking: the repeated /home/p1
    // collapses to one and comes first, then /home/p0.
    ASSERT_EQ(checked.size(), 256u);
    EXPECT_EQ(std::set(checked.begin(), checked.end()).size(), 256u) << "each once";
    EXPECT_EQ((std::vector(checked.begin(), checked.begin() + 2)),
              (std::vector<std::string>{"/home/p1", "/home/p0"}))
        << "in their order";
    EXPECT_EQ(model.chosenFolders(), std::vector<std::string>{"/home/p0"});
    // Reading does not rewrite the stored list, which keeps all 100,002 entries.
    EXPECT_EQ(harness.defaults->strings("projectFolders")->size(), 100'002u)
        << "the file is left as it is until the list changes";
}

TEST(SettingsFile, ADeeplyNestedFileIsSetAsideAndSaidOnce) {
    testkit::Harness harness;
    // 20,000 nested brackets under one key; the file is set aside rather than read.
    storeText(harness, R"({"didSetup":true,"junk":)" + std::string(20'000, '[') +
                           std::string(20'000, ']') + "}");
    AppModel& model = harness.model();
    // isSetup is true again because didSetup was lost with the set-aside file.
    EXPECT_TRUE(model.isSetup()) << "its settings are gone";
    EXPECT_EQ(model.settingsProblem(),
              u"The settings file couldn't be read, so it was set aside as "_s +
                  shown(harness.folder / "config/settings.json.bad") +
                  u" and the settings started afresh."_s);

    // After a restart the problem line is empty, so the message appears once.
    harness.restart();
    EXPECT_EQ(harness.model().settingsProblem(), std::nullopt) << "said once";
}

TEST(SettingsFile, SettingsThatCannotBeSavedSaySoAndShowNoSetup) {
    testkit::Harness harness;
    harness.defaults.reset();
    // A folder where the file should be makes every save fail with "Is a directory".
    harness.folder.folder("config/settings.json");
    harness.defaults = std::make_shared<Defaults>(harness.defaultsFile());
    AppModel& model = harness.model();
    EXPECT_EQ(model.settingsProblem(),
              u"Settings can't be saved to "_s + shown(harness.defaultsFile()) +
                  u" (Is a directory), so changes last until Brindlecap quits."_s);
    // Since the choices could not be kept, the setup is not shown and the app does not open by
    // itself.
    EXPECT_FALSE(model.isSetup()) << "its choices could not be kept: the defaults stand";
    EXPECT_FALSE(model.shouldAutoOpen());
}

TEST(SettingsFile, AFailedSaveIsSaidUntilASaveWorks) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    EXPECT_EQ(model.settingsProblem(), std::nullopt);

    // A file named config blocks the config folder, so the save fails with "Not a directory".
    harness.folder.file("config", "a file where the folder should be");
    model.pace.set(2);
    // flush forces the write; settle brings the failure to the model's problem line.
    harness.defaults->flush();
    harness.settle();
    EXPECT_EQ(model.settingsProblem(),
              u"Settings can't be saved to "_s + shown(harness.defaultsFile()) +
                  u" (Not a directory), so changes last until Brindlecap quits."_s);

    // With the blocker gone, the next save works and clears the problem.
    fs::remove(harness.folder / "config");
    model.pace.set(3);
    harness.defaults->flush();
    harness.settle();
    EXPECT_EQ(model.settingsProblem(), std::nullopt);
    // The saved file holds only the changed key, followed by a newline.
    EXPECT_EQ(corvale::readFile(harness.defaultsFile()), "{\"pace\":3}\n");
}

TEST(SettingsFile, StartingRewritesNothingWithoutLegacyKeys) {
    testkit::Harness harness;
    // Its spacing differs from what the writer produces, so any rewrite would show in the bytes.
    const std::string handMade = "{ \"didSetup\": true }";  // as no writer of ours writes it
    storeText(harness, handMade);
    harness.model().start();
    harness.settle();
    harness.defaults->flush();
    // Starting must leave the file byte for byte as it was.
    EXPECT_EQ(corvale::readFile(harness.defaultsFile()), handMade);
}
