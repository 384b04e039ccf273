/*
 * Checks AppModel against the fakes in testkit::Harness. It covers how each setting is read from
 * the defaults file and clamped, rejected or replaced by its default. It checks that loading
 * writes nothing back while each assignment writes its key, and it covers creation facts taken
 * from the login item, disk, clock and usage fakes. It also covers which properties notify
 * observers on equal assignments, and the timed signal text with its announcement, animation and
 * clearing. Tests set the fakes first and then call harness.model(); after restart() the next
 * model() call gives a model built from what the fakes hold by then.
 */
#include "model/app_model.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit/fakes.h"
#include "model/defaults.h"
#include "model/watch.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using corvale::Tool;
using nlohmann::json;
using Tab = AppModel::Tab;
using Place = AppModel::Place;

namespace {

// The settings a model loads from a defaults file holding `stored`.
struct Loaded {
    // Each field is one AppModel property, read right after loading.
    int pace, signalBefore;
    bool diskSignals;
    Place place;
    Hotkey hotkey;
    std::set<Tool> watches;
    std::vector<std::string> toolFolders;
    std::optional<std::vector<std::string>> chosenFolders;
    bool isSetup;
    int step;
};

Loaded load(const json& stored) {
    // A fresh harness per call, so each case starts from the defaults plus only the keys in
    // `stored`.
    testkit::Harness harness;
    for (const auto& [key, value] : stored.items()) harness.defaults->setData(key, value);
    AppModel& m = harness.model();
    return {m.pace(),    m.signalBefore(), m.diskSignals(),   m.place(),   m.hotkey(),
            m.watches(), m.toolFolders(),  m.chosenFolders(), m.isSetup(), m.step()};
}

// The watch set a model starts with when nothing usable is stored under "watch".
const std::set<Tool> bothTools{Tool::claude, Tool::codex};

// Counts the changes of what `read` reads.
struct Changes {
    int count = 0;
    // Counts tracker callbacks and ignores the Animation argument.
    Tracker tracker{[this](Animation) { ++count; }};
    // `read` runs under the tracker once, at construction, which registers what it reads.
    explicit Changes(const std::function<void()>& read) { tracker.track(read); }
};

}  // namespace

TEST(AppModelSettings, NothingStoredGivesTheDefaults) {
    const Loaded l = load(json::object());
    EXPECT_EQ(l.pace, 0);
    EXPECT_EQ(l.signalBefore, 1) << "registered: 30 minutes";
    EXPECT_TRUE(l.diskSignals) << "registered";
    EXPECT_EQ(l.place, Place::automatic);
    EXPECT_EQ(l.hotkey, Hotkey::standard());
    EXPECT_EQ(l.watches, bothTools);
    EXPECT_TRUE(l.toolFolders.empty());
    EXPECT_EQ(l.chosenFolders, std::nullopt);
    EXPECT_TRUE(l.isSetup);
    EXPECT_EQ(l.step, 0);
}

TEST(AppModelSettings, LoadRules) {
    struct Case {
        const char* stored;
        std::function<void(const Loaded&)> check;
    };
    // Out-of-range integers are clamped: pace 9 gives 3, signalBefore −1 gives 0 and setupStep 5
    // gives 1. A wrong JSON type or a malformed entry gives the default: signalBefore "x" gives 1
    // and watch ["codex", 1] gives both tools. place is not clamped: 4 and −1 both fall back to
    // automatic. An unknown tool name is dropped while the known one is kept, and a stored
    // didSetup of true makes isSetup false.
    const Case table[] = {
        {R"({"pace": -5})", [](const Loaded& l) { EXPECT_EQ(l.pace, 0); }},
        {R"({"pace": 9})", [](const Loaded& l) { EXPECT_EQ(l.pace, 3); }},
        {R"({"pace": 2})", [](const Loaded& l) { EXPECT_EQ(l.pace, 2); }},
        {R"({"pace": 99999999999999999999})",
         [](const Loaded& l) { EXPECT_EQ(l.pace, 0) << "too large: read as a float"; }},
        {R"({"pace": "2"})", [](const Loaded& l) { EXPECT_EQ(l.pace, 0); }},
        {R"({"pace": true})",
         [](const Loaded& l) { EXPECT_EQ(l.pace, 0) << "a boolean is no integer"; }},
        {R"({"signalBefore": 7})", [](const Loaded& l) { EXPECT_EQ(l.signalBefore, 3) << "Off"; }},
        {R"({"signalBefore": -1})", [](const Loaded& l) { EXPECT_EQ(l.signalBefore, 0); }},
        {R"({"signalBefore": "x"})",
         [](const Loaded& l) { EXPECT_EQ(l.signalBefore, 1) << "the registered value"; }},
        {R"({"diskSignals": false})", [](const Loaded& l) { EXPECT_FALSE(l.diskSignals); }},
        {R"({"diskSignals": 0})",
         [](const Loaded& l) { EXPECT_TRUE(l.diskSignals) << "an integer is no boolean"; }},
        {R"({"place": 4})", [](const Loaded& l) { EXPECT_EQ(l.place, Place::automatic); }},
        {R"({"place": -1})", [](const Loaded& l) { EXPECT_EQ(l.place, Place::automatic); }},
        {R"({"place": 3})", [](const Loaded& l) { EXPECT_EQ(l.place, Place::both); }},
        {R"({"hotkey": {"code": 65, "modifiers": 768, "title": "⇧⌘Space"}})",
         [](const Loaded& l) {
             EXPECT_EQ(l.hotkey, (Hotkey{65, 768, u"⇧⌘Space"_s}));
         }},
        {R"({"hotkey": {"code": 65, "modifiers": 768}})",
         [](const Loaded& l) { EXPECT_EQ(l.hotkey, Hotkey::standard()); }},
        {R"({"hotkey": "⌃⌥N"})", [](const Loaded& l) { EXPECT_EQ(l.hotkey, Hotkey::standard()); }},
        {R"({"hotkey": {"code": 38, "modifiers": 0, "title": "A"}})",
         [](const Loaded& l) { EXPECT_EQ(l.hotkey, Hotkey::standard()) << "no bare key"; }},
        {R"({"hotkey": {"code": 4294967295, "modifiers": 6144, "title": "⌃⌥N"}})",
         [](const Loaded& l) { EXPECT_EQ(l.hotkey, Hotkey::standard()) << "no key"; }},
        {R"({"watch": ["codex", "gemini"]})",
         [](const Loaded& l) { EXPECT_EQ(l.watches, std::set{Tool::codex}); }},
        {R"({"watch": []})", [](const Loaded& l) { EXPECT_TRUE(l.watches.empty()); }},
        {R"({"watch": "codex"})",
         [](const Loaded& l) { EXPECT_EQ(l.watches, bothTools) << "not a list: absent"; }},
        {R"({"watch": ["codex", 1]})", [](const Loaded& l) { EXPECT_EQ(l.watches, bothTools); }},
        {R"({"toolFolders": ["/opt/a"]})",
         [](const Loaded& l) { EXPECT_EQ(l.toolFolders, std::vector<std::string>{"/opt/a"}); }},
        {R"({"toolFolders": {"a": 1}})",
         [](const Loaded& l) { EXPECT_TRUE(l.toolFolders.empty()); }},
        {R"({"projectFolders": []})",
         [](const Loaded& l) {
             EXPECT_EQ(l.chosenFolders, std::vector<std::string>{}) << "an empty choice, not none";
         }},
        {R"({"projectFolders": [2]})",
         [](const Loaded& l) { EXPECT_EQ(l.chosenFolders, std::nullopt); }},
        {R"({"didSetup": true})", [](const Loaded& l) { EXPECT_FALSE(l.isSetup); }},
        {R"({"didSetup": 1})", [](const Loaded& l) { EXPECT_TRUE(l.isSetup); }},
        {R"({"setupStep": 5})", [](const Loaded& l) { EXPECT_EQ(l.step, 1); }},
        {R"({"setupStep": -2})", [](const Loaded& l) { EXPECT_EQ(l.step, 0); }},
        {R"({"setupStep": 1.5})", [](const Loaded& l) { EXPECT_EQ(l.step, 0); }},
    };
    for (const Case& c : table) {
        // The stored text is traced so a failure names its row.
        SCOPED_TRACE(c.stored);
        c.check(load(json::parse(c.stored)));
    }
}

TEST(AppModelSettings, ACorruptFileLoadsTheDefaultsAndIsKeptAside) {
    testkit::Harness harness;
    // The store is dropped and the file written by hand, so the new Defaults reads the truncated
    // JSON when it is constructed.
    harness.defaults.reset();
    harness.folder.file("config/settings.json", "{\"pace\": 2, \"didSetup\": tr");
    harness.defaults = std::make_shared<Defaults>(harness.defaultsFile());
    AppModel& model = harness.model();
    EXPECT_EQ(model.pace(), 0);
    EXPECT_TRUE(model.isSetup());
    // A .bad copy of the unreadable file exists beside it, and the model still loaded the
    // defaults.
    EXPECT_TRUE(std::filesystem::exists(harness.folder / "config/settings.json.bad"));
}

TEST(AppModelSettings, LoadingWritesNothingBackAndEveryAssignmentWritesItsSetting) {
    testkit::Harness harness;
    harness.defaults->setData("pace", 9);
    AppModel& model = harness.model();
    // pace 9 loads as 3, but the store keeps the 9 it held.
    EXPECT_EQ(harness.defaults->integer("pace"), 9)
        << "the clamped value is not written back at load";
    EXPECT_FALSE(harness.defaults->contains("diskSignals"));

    model.pace.set(2);
    model.signalBefore.set(3);
    model.diskSignals.set(true);  // equal to the loaded value: written all the same
    model.place.set(Place::menuBar);
    model.hotkey.set({65, 768, u"⇧⌘Space"_s});
    model.step.set(1);
    model.watches.set({Tool::codex, Tool::claude});
    model.toolFolders.set({"/opt/bin"});
    model.chosenFolders.set(std::vector<std::string>{});
    // After restart, harness.model() gives a new model built from the stored values.
    harness.restart();

    const Defaults& stored = *harness.defaults;
    EXPECT_EQ(stored.integer("pace"), 2);
    EXPECT_EQ(stored.integer("signalBefore"), 3);
    EXPECT_EQ(stored.boolean("diskSignals"), true);
    // Place::menuBar is stored as raw value 2, the number placeFromRaw(2) maps back.
    EXPECT_EQ(stored.integer("place"), 2);
    EXPECT_EQ(stored.data("hotkey"),
              (json{{"code", 65}, {"modifiers", 768}, {"title", "⇧⌘Space"}}));
    EXPECT_EQ(stored.integer("setupStep"), 1);
    EXPECT_EQ(stored.strings("watch"), (std::vector<std::string>{"claude", "codex"}))
        << "sorted raw values";
    EXPECT_EQ(stored.strings("toolFolders"), std::vector<std::string>{"/opt/bin"});
    EXPECT_EQ(stored.strings("projectFolders"), std::vector<std::string>{});

    AppModel& again = harness.model();
    EXPECT_EQ(again.place(), Place::menuBar);
    EXPECT_EQ(again.hotkey(), (Hotkey{65, 768, u"⇧⌘Space"_s}));
    again.chosenFolders.set(std::nullopt);
    EXPECT_FALSE(harness.defaults->contains("projectFolders")) << "none removes the key";
}

TEST(AppModelSettings, AnEqualAssignmentStillRunsItsObserver) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    // The key is removed first, so finding it afterwards shows the equal assignment wrote it.
    harness.defaults->remove("diskSignals");
    const Changes changes([&] { (void)model.diskSignals(); });
    model.diskSignals.set(model.diskSignals());
    EXPECT_EQ(changes.count, 0) << "nobody is notified";
    EXPECT_EQ(harness.defaults->boolean("diskSignals"), true);
    EXPECT_TRUE(harness.defaults->contains("diskSignals")) << "yet the setting is written again";
}

TEST(AppModelCreation, SmallFactsAndTheSearchPath) {
    testkit::Harness harness;
    harness.defaults->setStrings("toolFolders", {"/opt/claude/bin", "/opt/codex/bin"});
    harness.defaults->setBoolean("didSetup", true);
    harness.loginItem->state = LoginItem::Status::requiresApproval;
    harness.disk->stored = {{1'700'000'000, 5}, {1'700'003'600, 4}};
    harness.clock->setNow(1'750'000'123);
    AppModel& model = harness.model();

    // The stored tool folders become the usage fake's search path, in order.
    EXPECT_EQ(harness.usage->searchFolders,
              (std::vector<std::filesystem::path>{"/opt/claude/bin", "/opt/codex/bin"}));
    EXPECT_FALSE(model.startsAtLogin());
    // A login item that requires approval counts as not starting at login.
    EXPECT_TRUE(model.loginNeedsApproval());
    EXPECT_EQ(model.disk(), harness.disk->free);
    EXPECT_EQ(model.history(), harness.disk->stored);
    EXPECT_EQ(model.now(), 1'750'000'123);
    // A stored didSetup of true means setup is done, so isSetup is false and no first fetch is
    // pending.
    EXPECT_FALSE(model.isSetup());
    EXPECT_FALSE(model.isFirstFetch);
    EXPECT_EQ(model.tab(), Tab::disk);
    EXPECT_TRUE(model.goesRight());
    EXPECT_EQ(model.askedAt, distantPast);
    EXPECT_EQ(AppModel::version(), u"0.1.0"_s);
    EXPECT_FALSE(AppModel::hasNotch());

    harness.restart();
    // The fakes are changed after restart and read by the next model() call.
    harness.loginItem->state = LoginItem::Status::enabled;
    harness.defaults->remove("didSetup");
    EXPECT_TRUE(harness.model().startsAtLogin());
    EXPECT_FALSE(harness.model().loginNeedsApproval());
    EXPECT_TRUE(harness.model().isFirstFetch);
}

TEST(AppModelCreation, TablesAndPlaces) {
    // A fixed locale and time zone make the worded titles compare exactly.
    Wording::useLocale("en_US", "America/New_York");
    std::vector<QString> paceTitles, headsUpTitles;
    for (const auto& pace : AppModel::paces()) paceTitles.push_back(pace.title);
    for (const auto& headsUp : AppModel::headsUps()) headsUpTitles.push_back(headsUp.title);
    EXPECT_EQ(paceTitles, (std::vector<QString>{u"15 min"_s, u"1 hr"_s, u"5 hr"_s, u"24 hr"_s}));
    // The fourth pace is 86 400 s, a day, matching its 24 hr title.
    EXPECT_EQ(AppModel::paces()[3].seconds, 86400);
    EXPECT_EQ(headsUpTitles, (std::vector<QString>{u"15 min"_s, u"30 min"_s, u"1 hr"_s, u"Off"_s}));
    EXPECT_EQ(AppModel::headsUps()[2].minutes, 60);
    // Off has no minutes.
    EXPECT_EQ(AppModel::headsUps()[3].minutes, std::nullopt);
    EXPECT_EQ(AppModel::steps(), (std::vector<QString>{u"Where"_s, u"Watch"_s}));
    EXPECT_EQ(AppModel::placeFromRaw(2), Place::menuBar);
    EXPECT_EQ(AppModel::placeFromRaw(4), std::nullopt);
    EXPECT_EQ(AppModel::placeFromRaw(-1), std::nullopt);
}

TEST(AppModelObservation, EqualValuesNotifyNobodyExceptOnTheAlwaysNotifyingProperties) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    const Changes tab([&] { (void)model.tab(); });
    const Changes limits([&] { (void)model.limits(); });
    const Changes rows([&] { (void)model.rows(); });
    const Changes results([&] { (void)model.results(); });
    const Changes spending([&] { (void)model.spending(); });
    const Changes trial([&] { (void)model.trial(); });
    const Changes stopping([&] { (void)model.stopping(); });
    const Changes removing([&] { (void)model.removing(); });
    const Changes runningSelected([&] { (void)model.runningSelected(); });

    // tab and limits skip equal values. The other seven properties notify once, even when set to
    // an equal or empty value.
    model.tab.set(model.tab());
    model.limits.set({});
    model.rows.set({});
    model.results.set({});
    model.spending.set(std::nullopt);
    model.trial.set(std::nullopt);
    model.stopping.set(std::nullopt);
    model.removing.set(std::nullopt);
    model.chooseRunning({"gone"}, false);  // an untick of nothing ticked still notifies

    EXPECT_EQ(tab.count, 0);
    EXPECT_EQ(limits.count, 0);
    for (const Changes* always : {&rows, &results, &spending, &trial, &stopping, &removing, &runningSelected})
        EXPECT_EQ(always->count, 1);
}

TEST(AppModelSignal, ShownReadOutAndClearedAfterThirtySeconds) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    std::vector<Animation> signalChanges;
    Tracker tracker([&](Animation animation) { signalChanges.push_back(animation); });
    tracker.track([&] { (void)model.signal(); });

    bool clicked = false;
    // show() sets the text, tab and action, reads the text out and animates with the 0.5/0.7
    // spring.
    model.show(u"Claude 5h runs out at 3:05 PM"_s, Tab::usage, [&] { clicked = true; });
    EXPECT_EQ(model.signal(), u"Claude 5h runs out at 3:05 PM"_s);
    EXPECT_EQ(model.signalTab(), Tab::usage);
    EXPECT_EQ(harness.announcer->said, std::vector{u"Claude 5h runs out at 3:05 PM"_s});
    EXPECT_EQ(signalChanges, std::vector<Animation>{Spring({0.5, 0.7})});

    // The read is tracked again after the first notification, so the clearing is seen too.
    tracker.track([&] { (void)model.signal(); });
    // 29 999 ms leaves the text shown. The next millisecond reaches 30 s and clears it with a
    // 0.5/1.0 spring.
    harness.run(29'999ms);
    EXPECT_TRUE(model.signal());
    harness.run(1ms);
    EXPECT_EQ(model.signal(), std::nullopt);
    EXPECT_EQ(signalChanges.back(), (Spring{0.5, 1.0}));
    EXPECT_EQ(model.signalTab(), Tab::usage) << "the clearing leaves the tab and the action";
    ASSERT_TRUE(model.signalAction);
    model.signalAction();
    EXPECT_TRUE(clicked);
}

TEST(AppModelSignal, ANewTextReplacesAndIsClearedThirtySecondsAfterItself) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    model.show(u"first"_s, Tab::disk);
    harness.run(10s);
    // `second` arrives at 10 s with no tab or action, so it replaces those along with the text.
    model.show(u"second"_s);
    EXPECT_EQ(model.signal(), u"second"_s);
    EXPECT_EQ(model.signalTab(), std::nullopt) << "replaced along with the text";
    EXPECT_FALSE(model.signalAction);
    // At 30 s the first text's clearing finds `second` and leaves it. At 40 s, 30 s after
    // `second`, it goes.
    harness.run(20s);
    EXPECT_EQ(model.signal(), u"second"_s) << "the first one's clearing finds another text";
    harness.run(10s);
    EXPECT_EQ(model.signal(), std::nullopt);
}

TEST(AppModelSignal, TheSameTextTwiceIsClearedThirtySecondsAfterTheFirst) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    model.show(u"same"_s);
    harness.run(20s);
    // Showing the same text again at 20 s does not delay its clearing, which comes at 30 s. Both
    // showings are read out.
    model.show(u"same"_s);
    harness.run(10s);
    EXPECT_EQ(model.signal(), std::nullopt);
    EXPECT_EQ(harness.announcer->said.size(), 2u);
}

TEST(AppModelSignal, NothingWhileThePanelIsOpen) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    model.isOpen.set(true);
    // While isOpen is true, show() sets nothing and reads nothing out.
    model.show(u"text"_s, Tab::running, [] {});
    EXPECT_EQ(model.signal(), std::nullopt);
    EXPECT_EQ(model.signalTab(), std::nullopt);
    EXPECT_FALSE(model.signalAction);
    EXPECT_TRUE(harness.announcer->said.empty());
}

TEST(AppModelSignal, ReducedMotionDropsTheSpring) {
    testkit::Harness harness;
    // With reduced motion, the change carries no animation at all.
    harness.accessibility->reduced = true;
    AppModel& model = harness.model();
    std::vector<Animation> changes;
    Tracker tracker([&](Animation animation) { changes.push_back(animation); });
    tracker.track([&] { (void)model.signal(); });
    model.show(u"text"_s);
    EXPECT_EQ(changes, std::vector<Animation>{std::nullopt});
}

TEST(AppModelSignal, UpdateFound) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    int installs = 0;
    model.installUpdate = [&] { ++installs; };
    // updateFound stores the version and shows a text naming it, with no tab. Its action calls
    // installUpdate.
    model.updateFound(u"1.2"_s);
    EXPECT_EQ(model.updateVersion(), u"1.2"_s);
    EXPECT_EQ(model.signal(), u"Brindlecap 1.2 is ready to install"_s);
    EXPECT_EQ(model.signalTab(), std::nullopt);
    ASSERT_TRUE(model.signalAction);
    model.signalAction();
    EXPECT_EQ(installs, 1);

    model.isOpen.set(true);
    // While the panel is open, the newer version is stored, but the shown text stays and nothing
    // new is read out.
    model.updateFound(u"1.3"_s);
    EXPECT_EQ(model.updateVersion(), u"1.3"_s) << "kept even while open";
    EXPECT_EQ(model.signal(), u"Brindlecap 1.2 is ready to install"_s);
    EXPECT_EQ(harness.announcer->said.size(), 1u);
}
