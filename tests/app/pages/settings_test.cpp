// The Settings tab: where the island lives, the shortcut button, problem lines, the project
// folders, the watch rows and the version row, each driven through the page against the model.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include "look/lilac_switch.h"
#include "look/link_button.h"
#include "look/section_head.h"
#include "look/segments.h"
#include "look/small_button.h"
#include "model/wording.h"
#include "pages/app_options.h"
#include "pages/place_picker.h"
#include "pages/prefs_view.h"
#include "pages/problem_line.h"
#include "pages/project_folder_rows.h"
#include "pages/settings_parts.h"
#include "pages/shortcut_button.h"
#include "pages/watch_rows.h"
#include "settings_kit.h"

using namespace brindlecap;
using namespace settingskit;
using namespace Qt::StringLiterals;
using corvale::Tool;
using Place = AppModel::Place;

namespace {

// Each test gets the harness's fakes. facts is the first field false (no notch) and trayAvailable
// true, and picker lambdas read it on each call, so a test can change it between taps. quits
// counts calls of the quit callback.
class Settings : public ::testing::Test {
protected:
    AppModel& model() { return harness.model(); }
    std::vector<QString>& said() { return harness.announcer->said; }
    PlaceFacts facts{false, true};
    int quits = 0;
    testkit::Harness harness;
};

// Covers every place, with and without a tray, on a screen without a notch.
TEST(PlaceSentence, SaysWhatThisDesktopDoesWithAndWithoutATray) {
    struct Case {
        Place place;
        bool tray;
        const char16_t* sentence;
    };
    // No Linux screen has a notch; without a tray the island always sits at the notch it draws.
    const Case cases[] = {
        {Place::automatic, true, u"In the tray on this computer, at the notch on others."},
        {Place::automatic, false, u"It draws its own notch at the top of the screen."},
        {Place::notch, true, u"It draws its own notch at the top of the screen."},
        {Place::notch, false, u"It draws its own notch at the top of the screen."},
        {Place::menuBar, true, u"One icon in the tray. The notch stays empty."},
        {Place::menuBar, false, u"No tray runs here, so it draws its own notch for now."},
        {Place::both, true, u"At the notch, plus an icon in the tray."},
        {Place::both, false, u"At the notch. The tray icon comes once a tray runs."},
    };
    // The place number and tray flag are streamed so that a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(placeSentence(c.place, {false, c.tray}), QString::fromUtf16(c.sentence))
            << int(c.place) << " tray " << c.tray;
}

// With a notch, the automatic sentence is the same whether or not a tray runs.
TEST(PlaceSentence, AScreenWithANotchKeepsTheIslandThere) {
    EXPECT_EQ(placeSentence(Place::automatic, {true, true}),
              u"At the notch on this computer, in the tray on others."_s);
    EXPECT_EQ(placeSentence(Place::automatic, {true, false}),
              u"At the notch on this computer, in the tray on others."_s);
    EXPECT_EQ(placeSentence(Place::notch, {true, true}),
              u"At the notch, and on a screen without one it draws its own."_s);
}

// Tap indices follow the place order: 0 automatic, 2 menuBar, 3 both. Each tap sets the model and
// reads out the sentence built from the current facts.
TEST_F(Settings, PlacePickerSetsThePlaceAndReadsItsSentenceOut) {
    auto* picker = new PlacePicker(model(), [this] { return facts; });
    Shown shown(picker);
    picker->tap(2);
    flush();
    EXPECT_EQ(model().place(), Place::menuBar);
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said().back(), u"One icon in the tray. The notch stays empty."_s);

    // Without a tray, the same automatic place gets another sentence, read from the facts at tap
    // time.
    facts.trayAvailable = false;
    picker->tap(0);
    flush();
    EXPECT_EQ(model().place(), Place::automatic);
    EXPECT_EQ(said().back(), u"It draws its own notch at the top of the screen."_s);

    // The selection follows the model.
    model().place.set(Place::both);
    flush();
    EXPECT_EQ(picker->selection(), 3);
}

TEST_F(Settings, ShortcutButtonRecordsAndShowsTheShortcut) {
    // A problem set before the button is made; starting a recording clears it.
    model().hotkeyProblem.set(u"⌃⌥Space is already used by another app."_s);
    auto* button = new ShortcutButton(model());
    Shown shown(button);
    EXPECT_EQ(button->text(), u"⌃⌥N"_s);
    // The title draws the keys' symbols; a voice reads their names.
    EXPECT_EQ(spoken(button), u"Change shortcut, now Control+Alt+N"_s);
    EXPECT_EQ(button->toolTip(), u"Click, then press the new keys."_s);

    // The first click starts recording, so the title and spoken name change until it ends.
    button->click();
    flush();
    EXPECT_TRUE(model().isRecording());
    EXPECT_FALSE(model().hotkeyProblem());
    EXPECT_EQ(button->text(), u"Press keys"_s);
    EXPECT_EQ(spoken(button), u"Press the new shortcut"_s);

    // A second click stops the recording.
    button->click();
    flush();
    EXPECT_FALSE(model().isRecording());
    EXPECT_EQ(button->text(), u"⌃⌥N"_s);

    // Escape ends a recording; a recorded shortcut shows its title.
    button->click();
    flush();
    EXPECT_TRUE(model().escape());
    flush();
    EXPECT_EQ(button->text(), u"⌃⌥N"_s);
    // Setting the hotkey on the model updates both the symbol title and the spoken key names.
    model().hotkey.set(Hotkey{Hotkey::spaceCode, Hotkey::control | Hotkey::option, u"⌃⌥Space"_s});
    flush();
    EXPECT_EQ(button->text(), u"⌃⌥Space"_s);
    EXPECT_EQ(spoken(button), u"Change shortcut, now Control+Alt+Space"_s);
}

// A problem line takes its reader as a callback. It reads out on appearing and on each different
// sentence while shown, and it never reads out when it hides.
TEST(ProblemLineTest, ReadsOutWhenItAppearsAndWhenItChanges) {
    std::vector<QString> said;
    auto* line = new ProblemLine([&](const QString& text) { said.push_back(text); });
    Shown shown(line);
    // The line is read back after hiding, so the first text shows it and the null text hides it.
    EXPECT_TRUE(line->isHidden());  // no sentence, no room

    line->setText(u"First."_s);
    flush();
    EXPECT_TRUE(line->isVisible());
    line->setText(u"First."_s);   // the same sentence: not again
    line->setText(u"Second."_s);  // another one while shown
    line->setText(std::nullopt);  // going away: not read out
    EXPECT_EQ(said, (std::vector<QString>{u"First."_s, u"Second."_s}));
    EXPECT_FALSE(line->isVisible());

    // A line that comes into view with its sentence reads it out once.
    said.clear();
    // Under a hidden parent, setText reads nothing out; the reading waits until the parent is
    // shown.
    QWidget hidden;
    auto* later = new ProblemLine([&](const QString& text) { said.push_back(text); }, &hidden);
    later->setText(u"Waiting."_s);
    EXPECT_TRUE(said.empty());
    hidden.show();
    flush();
    EXPECT_EQ(said, std::vector<QString>{u"Waiting."_s});
}

// The two variables are saved, and each case starts from X11 with neither pointing at Wayland.
// Either variable alone is enough to show the note; under X11 the note is not even made (nullptr).
TEST_F(Settings, UnderWaylandTheShortcutSaysWhenItWorks) {
    const QByteArray display = qgetenv("WAYLAND_DISPLAY"), session = qgetenv("XDG_SESSION_TYPE");
    // Builds the options with start-at-login read and written through the model, so the login fake
    // sees each request.
    const auto make = [this] {
        return new AppOptions(model(), {[this] { return model().startsAtLogin(); },
                                        [this](bool on) { model().setStartsAtLogin(on); }});
    };
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    {
        auto* options = make();
        Shown shown(options);
        EXPECT_EQ(options->waylandNote(), nullptr);
    }
    // Both variables are reset before each case, so only the one under test marks Wayland.
    for (const auto& [name, value] :
         {std::pair{"WAYLAND_DISPLAY", "wayland-1"}, std::pair{"XDG_SESSION_TYPE", "wayland"}}) {
        SCOPED_TRACE(name);
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "x11");
        qputenv(name, value);
        auto* options = make();
        Shown shown(options);
        ASSERT_NE(options->waylandNote(), nullptr);
        EXPECT_TRUE(options->waylandNote()->isVisible());
        EXPECT_EQ(options->waylandNote()->text(),
                  u"Under Wayland the shortcut works only while an X11 window has the focus."_s);
    }
    // qputenv with an empty value leaves the variable set but empty, so a variable that was empty
    // or absent before is unset again.
    qputenv("WAYLAND_DISPLAY", display);
    qputenv("XDG_SESSION_TYPE", session);
    if (display.isEmpty()) qunsetenv("WAYLAND_DISPLAY");
    if (session.isEmpty()) qunsetenv("XDG_SESSION_TYPE");
}

// Starts from a login switch that is off and has no problem.
TEST_F(Settings, ProblemLinesShowUnderTheirControls) {
    auto* options = new AppOptions(model(), {[this] { return model().startsAtLogin(); },
                                             [this](bool on) { model().setStartsAtLogin(on); }});
    Shown shown(options);
    EXPECT_FALSE(options->loginProblem()->isVisible());
    // The failing fake records the request for true, shows and reads out the problem, and leaves
    // the switch off.
    harness.loginItem->fails = true;
    options->loginSwitch()->click();
    flush();
    EXPECT_EQ(harness.loginItem->requests, std::vector<bool>{true});
    EXPECT_TRUE(options->loginProblem()->isVisible());
    EXPECT_FALSE(options->loginSwitch()->isChecked());  // the switch shows what the system holds
    EXPECT_EQ(said().back(), *model().loginProblem());
    options->loginSwitch()->click();  // fails again: the problem line stays as it was
    flush();
    EXPECT_EQ(harness.loginItem->requests, (std::vector<bool>{true, true}));
    EXPECT_FALSE(options->loginSwitch()->isChecked());

    // Once the fake succeeds, the problem line hides and the switch turns on.
    harness.loginItem->fails = false;
    options->loginSwitch()->click();
    flush();
    EXPECT_FALSE(options->loginProblem()->isVisible());
    EXPECT_TRUE(options->loginSwitch()->isChecked());

    // A hotkey problem shows under its control; clicking the shortcut starts a recording, which
    // clears it.
    model().hotkeyProblem.set(u"⌃⌥Space is already used by another app."_s);
    flush();
    EXPECT_TRUE(options->hotkeyProblem()->isVisible());
    options->shortcut()->click();
    flush();
    EXPECT_FALSE(options->hotkeyProblem()->isVisible());
}

TEST_F(Settings, ProjectFoldersListRemoveAndNote) {
    const std::string home = model().home().string();
    const std::string code = home + "/code";
    const std::string deep = home + "/work/clients/a-very-long-client-name/projects/2025/services";
    // A name with markup characters checks that the tooltip escapes it.
    const std::string marked = home + "/<b>x</b> & y";
    model().chosenFolders.set(std::vector<std::string>{code, deep, marked});
    auto* rows = new ProjectFolderRows(model());
    Shown shown(rows);
    ASSERT_EQ(rows->folders().size(), 3u);
    // The tooltip is parsed as rich text, so its plain text matches the literal path only if the
    // name was escaped.
    QTextDocument tip;
    tip.setHtml(rows->row(2)->toolTip());
    EXPECT_EQ(tip.toPlainText(), QString::fromStdString(marked)) << "a name like markup shows as it is";
    // Shrinking the chosen list rebuilds the rows; two folders remain, so no note shows.
    model().chosenFolders.set(std::vector<std::string>{code, deep});
    flush();
    ASSERT_EQ(rows->folders().size(), 2u);
    EXPECT_FALSE(rows->note()->isVisible());
    EXPECT_EQ(rows->row(0)->toolTip(), QString::fromStdString(code));
    auto* title = rows->row(0)->findChild<OneLine*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), u"~/code"_s);

    // A long path is cut in the middle, its full path the row's tooltip.
    rows->setFixedWidth(300);
    flush();
    auto* cut = rows->row(1)->findChild<OneLine*>();
    EXPECT_TRUE(cut->fitted().text.startsWith(u"~/work"_s)) << cut->fitted().text.toStdString();
    EXPECT_TRUE(cut->fitted().text.endsWith(u"services"_s));
    EXPECT_TRUE(cut->fitted().text.contains(u'…'));
    EXPECT_EQ(rows->row(1)->toolTip(), QString::fromStdString(deep));

    // Each remove button names its folder. A click removes it from the model and reads out that it
    // stopped.
    auto* remove = rows->row(0)->findChild<SmallButton*>();
    EXPECT_EQ(spoken(remove), u"Stop looking in ~/code"_s);
    remove->click();
    flush();
    EXPECT_EQ(model().chosenFolders(), std::vector<std::string>{deep});
    EXPECT_EQ(said().back(), u"Stopped looking in ~/code"_s);
    // Removing the last folder shows the note in place of any row.
    rows->row(0)->findChild<SmallButton*>()->click();
    flush();
    EXPECT_TRUE(rows->folders().empty());
    EXPECT_TRUE(rows->note()->isVisible());
    EXPECT_EQ(rows->note()->text(), u"None yet, so worktrees and build folders aren't checked."_s);
}

// The Tab key follows the screen: the rows' buttons, then "Add folder…" under them; the keyboard
// on a removed row's button goes to the row that takes its place, then to "Add folder…".
TEST_F(Settings, ProjectFoldersTabInScreenOrderAndKeepTheKeyboardThroughARemove) {
    // Home is read from the model so that the rows show "~".
    const std::string home = model().home().string();
    // Rows made before the page is placed in its window, as the Settings page makes them.
    model().chosenFolders.set(std::vector<std::string>{home + "/code", home + "/site"});
    auto* rows = new ProjectFolderRows(model());
    Shown shown(rows);
    // Key presses move focus only in the active window, so the test waits for it.
    shown.frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.frame()));
    const auto remove = [&](std::size_t row) { return rows->row(row)->findChild<SmallButton*>(); };
    remove(0)->setFocus(Qt::TabFocusReason);
    // Tab goes through the rows in order, then to the add button below them.
    QTest::keyClick(remove(0), Qt::Key_Tab);
    EXPECT_TRUE(remove(1)->hasFocus());
    QTest::keyClick(remove(1), Qt::Key_Tab);
    EXPECT_TRUE(rows->add()->hasFocus());

    remove(0)->setFocus(Qt::TabFocusReason);
    // Return removes /code, and focus lands on the button of the row that moved up, now for /site.
    // Removing that one with Space sends focus to the add button.
    QTest::keyClick(remove(0), Qt::Key_Return);
    flush();
    ASSERT_EQ(rows->folders(), std::vector<std::string>{home + "/site"});
    EXPECT_TRUE(remove(0)->hasFocus());
    EXPECT_EQ(spoken(remove(0)), u"Stop looking in ~/site"_s);
    QTest::keyClick(remove(0), Qt::Key_Space);
    flush();
    EXPECT_TRUE(rows->folders().empty());
    EXPECT_TRUE(rows->add()->hasFocus());
}

TEST_F(Settings, ProjectFoldersFoundOnTheirOwnUntilSomeAreChosen) {
    // With nothing chosen, the rows list the folders the disk fake finds.
    harness.disk->projectFolders = {model().home().string() + "/Developer"};
    auto* rows = new ProjectFolderRows(model());
    Shown shown(rows);
    EXPECT_EQ(rows->folders(), harness.disk->projectFolders);
    EXPECT_FALSE(rows->note()->isVisible());
    // The picker fake answers with src, which is added to the chosen list and listed first; the
    // picker is asked once.
    harness.picker->answers = {{model().home() / "src"}};
    rows->add()->click();
    harness.settle();
    flush();
    EXPECT_EQ(rows->folders().front(), model().home().string() + "/src");
    EXPECT_EQ(harness.picker->requests.size(), 1u);
}

TEST_F(Settings, WatchRowsOfferLocateOnlyForAMissingTool) {
    // The usage fake first reports one tool found; the model's presence is then set with a second
    // tool missing.
    harness.usage->presences = {{Tool::claude, corvale::ToolPresence::found}};
    auto* rows = new WatchRows(model());
    Shown shown(rows);
    harness.settle();
    model().presence.set({{Tool::claude, corvale::ToolPresence::found},
                          {Tool::codex, corvale::ToolPresence::missing}});
    flush();
    // Only the missing tool's row shows a locate button, with its spoken name and tooltip.
    EXPECT_FALSE(rows->row(Tool::claude).locate->isVisible());
    ASSERT_TRUE(rows->row(Tool::codex).locate->isVisible());
    EXPECT_EQ(spoken(rows->row(Tool::codex).locate), u"Locate Codex"_s);
    EXPECT_EQ(rows->row(Tool::codex).locate->toolTip(),
              u"Point at the codex command, if it's somewhere Brindlecap doesn't look."_s);
    EXPECT_EQ(spoken(rows->row(Tool::claude).watch), u"Watch Claude Code"_s);
    EXPECT_EQ(rows->row(Tool::codex).status->text(), model().status(Tool::codex));

    // The longest status shows whole, the row growing to hold it.
    model().keyOnly.set({Tool::codex});
    flush();
    QLabel* status = rows->row(Tool::codex).status;
    EXPECT_EQ(status->text(), u"Signed in with an API key, which has no usage limits to show."_s);
    const bool oneLine = status->sizeHint().width() <= status->width();
    EXPECT_TRUE(oneLine ||
                (status->wordWrap() && status->height() >= status->heightForWidth(status->width())));

    // After a click on the missing tool's watch switch, only the found tool is watched.
    rows->row(Tool::codex).watch->click();
    flush();
    EXPECT_EQ(model().watches(), std::set<Tool>{Tool::claude});
    // A watch problem set on the model shows under the rows.
    model().watchProblem.set(u"That isn't the codex command."_s);
    flush();
    EXPECT_TRUE(rows->problem()->isVisible());
}

TEST_F(Settings, VersionRowOffersUpdatesOnlyWhereAMechanismChecks) {
    {
        PrefsView page(
            model(), [this] { return facts; }, [this] { ++quits; });
        EXPECT_EQ(page.update(), nullptr);
        EXPECT_EQ(page.versionHead()->title(), u"Brindlecap "_s + AppModel::version());
        EXPECT_EQ(spoken(page.quit()), u"Quit Brindlecap"_s);
        // Quit calls the callback handed to the page, and the test counts the call.
        page.quit()->click();
        EXPECT_EQ(quits, 1);
    }
    int installs = 0;
    // Setting installUpdate before the page is made gives the version row its update button.
    model().installUpdate = [&] { ++installs; };
    auto* page = new PrefsView(
        model(), [this] { return facts; }, [] {});
    Shown shown(page);
    ASSERT_TRUE(page->update());
    EXPECT_EQ(page->update()->text(), u"Check for updates"_s);
    EXPECT_EQ(page->update()->toolTip(), u"Brindlecap also checks by itself every 6 hours."_s);
    // A pending version changes the button to install it, and a click calls installUpdate.
    model().updateVersion.set(u"1.4"_s);
    flush();
    EXPECT_EQ(page->update()->text(), u"Install 1.4"_s);
    EXPECT_EQ(page->update()->toolTip(), u"Installs it and opens Brindlecap again."_s);
    page->update()->click();
    EXPECT_EQ(installs, 1);
}

// The folders head starts as the page's first row, at top 0.
TEST_F(Settings, TheSettingsFilesProblemStandsAboveEverything) {
    auto* page = new PrefsView(
        model(), [this] { return facts; }, [] {});
    Shown shown(page);
    EXPECT_FALSE(page->settingsProblem()->isVisible());
    EXPECT_EQ(page->foldersHead()->currentLayout().row.top(), 0) << "the first head";
    const QString sentence =
        u"Settings can't be saved to /x (No space left on device), so changes last "
        u"until Brindlecap quits."_s;
    // The problem shows above the folders and is read out once.
    model().settingsProblem.set(sentence);
    flush();
    EXPECT_TRUE(page->settingsProblem()->isVisible());
    EXPECT_EQ(page->settingsProblem()->label()->text(), sentence);
    EXPECT_EQ(said(), std::vector<QString>{sentence}) << "said once";
    EXPECT_LT(page->settingsProblem()->y(), page->folders()->y());
    // The head under it keeps a section's space, as under the other problem lines: 8 below the
    // sentence and 24 above the title.
    const int sentenceBottom = page->settingsProblem()->mapTo(page, QPoint()).y() +
                               page->settingsProblem()->label()->geometry().bottom() + 1;
    const int titleTop = page->foldersHead()->y() +
                         int(page->foldersHead()->currentLayout().row.top());
    EXPECT_EQ(titleTop - sentenceBottom, 8 + 24);

    // Clearing the problem puts the folders head back at the top.
    model().settingsProblem.set(std::nullopt);
    flush();
    EXPECT_EQ(page->foldersHead()->currentLayout().row.top(), 0);
}

TEST_F(Settings, SaysWhatDiskAndRunningLeaveOutOfDocker) {
    auto* page = new PrefsView(
        model(), [this] { return facts; }, [] {});
    Shown shown(page);
    EXPECT_FALSE(page->dockerNote()->isVisible());
    const std::string note =
        "Docker here uses the engine at tcp://203.0.113.7:2376, on another computer, so Disk and "
        "Running leave it "
        "out.";
    // A scan result for the docker category carrying a note makes the note visible, isolated as
    // outside text and placed below the disk switch.
    model().results.set(
        {{corvale::Category::docker, corvale::ScanResult(corvale::Category::docker, {}, note)}});
    flush();
    EXPECT_TRUE(page->dockerNote()->isVisible());
    EXPECT_EQ(page->dockerNote()->label()->text(), Wording::isolated(note));
    EXPECT_GT(page->dockerNote()->mapTo(page, QPoint()).y(),
              page->diskSignals()->mapTo(page, QPoint()).y())
        << "under the cleaning heads-up";
}

TEST_F(Settings, PageControlsWriteTheModel) {
    auto* page = new PrefsView(
        model(), [this] { return facts; }, [] {});
    Shown shown(page);
    // No limits, no pace sentence.
    EXPECT_TRUE(model().paceResult().isEmpty());
    EXPECT_FALSE(page->paceResult()->isVisible());

    // The disk switch starts on, so one click turns it off. tap(3) and tap(2) set the heads-up and
    // pace indices as they are.
    page->diskSignals()->click();
    page->headsUps()->tap(3);
    page->paces()->tap(2);
    flush();
    EXPECT_FALSE(model().diskSignals());
    EXPECT_EQ(model().signalBefore(), 3);
    EXPECT_EQ(model().pace(), 2);
    // The pace segments have one title per model pace, and the last heads-up title is "Off".
    EXPECT_EQ(page->paces()->titles().size(), int(AppModel::paces().size()));
    EXPECT_EQ(page->headsUps()->titles().back(), u"Off"_s);
}

}  // namespace
