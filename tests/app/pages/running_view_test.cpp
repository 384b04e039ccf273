// The Running tab's page on a model of fakes: its groups and the link, clicks, hover and focus on
// the hint line, the button through a stop, and the empty page.
#include "pages/running_view.h"

#include "pages/disk_view.h"
#include "pages/list_pages.h"

#include <gtest/gtest.h>

#include "look/link_button.h"
#include "look/section_head.h"
#include "look/tick_box.h"
#include "model/wording.h"
#include "page_kit.h"

using namespace brindlecap;
using corvale::RunningItem;
using Group = RunningItem::Group;
using Kind = RunningItem::Kind;

namespace {

// Decimal megabytes, so two 200 MB items freed read "0.4 GB".
constexpr std::int64_t MB = 1'000'000;

// Each test starts from three items: vite, a server in the left-running group; sim, a simulator in
// that group; and pg, a container in the check group. The view is shown in a window that fits it
// to its height.
class RunningViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Wording::useLocale("en_US", "America/New_York");
        // The folder is placed under the model's home so that the detail reads "~/code/site".
        RunningItem vite = testkit::runningItem("vite", 200 * MB);
        vite.folder = model().home() / "code/site";
        list({vite, testkit::runningItem("sim", 200 * MB, {}, {}, Kind::simulator),
              testkit::runningItem("pg", 200 * MB, {}, {}, Kind::container, Group::check)});
        // The view is made before the window, which takes it as a child; the window is still null
        // while list() runs above, so that first call does no fit.
        view = new RunningView(model());
        window = std::make_unique<pagekit::Window>(view);
    }
    AppModel& model() { return harness.model(); }
    // Sets the look date, then the items, then refits the window so that the page's new height is
    // laid out before a test measures or clicks.
    void list(std::vector<RunningItem> items) {
        model().lastRunningLook.set(model().currentDate());
        model().running.set(std::move(items));
        if (window) window->fit();
    }
    // Null when the left-running group has no head, as when only check items are listed.
    LinkButton* link() {
        SectionHead* head = view->groupHead(Group::leftRunning);
        return head ? qobject_cast<LinkButton*>(head->trailing()) : nullptr;
    }
    QString title() { return view->footer()->mainButton()->text(); }
    bool enabled() { return view->footer()->mainButton()->isEnabled(); }
    // Goes through the window at the widget's centre, so the press and release are hit-tested as a
    // user's would be.
    void click(QWidget* widget) { window->click(window->centre(widget)); }

    testkit::Harness harness;
    RunningView* view = nullptr;  // owned by the window
    std::unique_ptr<pagekit::Window> window;
};

// The check group's head carries no link, so "Select all" ticks vite and sim but never pg.
TEST_F(RunningViewTest, SelectAllTicksTheLeftRunningGroupOnly) {
    ASSERT_TRUE(link());
    EXPECT_EQ(view->groupHead(Group::check)->trailing(), nullptr);
    EXPECT_EQ(link()->text(), "Select all");
    click(link());
    EXPECT_EQ(model().runningSelected(), (std::set<std::string>{"vite", "sim"}));
    EXPECT_EQ(link()->text(), "Select none");
    EXPECT_EQ(title(), "Stop 2");
    click(link());
    EXPECT_TRUE(model().runningSelected().empty());
    // Ticking the last unticked one by hand reads "Select none" too.
    click(view->itemLine("vite"));
    EXPECT_EQ(link()->text(), "Select all");
    click(view->itemLine("sim"));
    EXPECT_EQ(link()->text(), "Select none");
}

// A line Stop cannot end has no tick: a click says where to stop it, and "Select all" passes it.
TEST_F(RunningViewTest, ALineStopCannotEndHasNoTickAndSaysWhereToStopIt) {
    // A non-empty stopElsewhere makes the line untickable and becomes its detail.
    RunningItem daemon = testkit::runningItem("daemon", 200 * MB);
    daemon.stopElsewhere = "Stop can't end it safely: stop it where it was started.";
    list({testkit::runningItem("vite", 200 * MB), daemon});
    RunningLine* line = view->itemLine("daemon");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->state().canTick);
    EXPECT_EQ(line->state().detail, "Stop can't end it safely: stop it where it was started.");
    // The tick box exists but stays hidden, and the accessible node reports no check state either.
    const auto* tick = line->button()->findChild<TickBox*>();
    ASSERT_TRUE(tick);
    EXPECT_FALSE(tick->isVisible());
    EXPECT_EQ(line->button()->accessibleNode().check, AccessibleNode::Check::none);

    // A click on such a line selects nothing; it only puts the line's detail in the hint.
    click(line);
    EXPECT_TRUE(model().runningSelected().empty());
    EXPECT_EQ(model().runningHint(), line->state().detail);
    // "Select all" skips the daemon, and with every tickable line ticked the link reads "Select
    // none".
    click(link());
    EXPECT_EQ(model().runningSelected(), std::set<std::string>{"vite"});
    EXPECT_EQ(link()->text(), "Select none");
    EXPECT_EQ(title(), "Stop 1");
    EXPECT_TRUE(view->itemLine("vite")->button()->findChild<TickBox*>()->isVisible());
}

// With only check items, that head moves up to the top at y 0 and is 28 tall.
TEST_F(RunningViewTest, WithCheckItemsOnlyThatGroupIsFirstWithoutALink) {
    list({testkit::runningItem("pg", 200 * MB, {}, {}, Kind::container, Group::check)});
    EXPECT_EQ(view->groupHead(Group::leftRunning), nullptr);
    SectionHead* check = view->groupHead(Group::check);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->y(), 0);
    EXPECT_EQ(check->height(), 28);
    EXPECT_EQ(check->trailing(), nullptr);
}

TEST_F(RunningViewTest, AClickTicksAndExplainsHoverDoesNotWhileStopping) {
    RunningLine* vite = view->itemLine("vite");
    ASSERT_TRUE(vite);
    const QString detail = "In " + Wording::isolated(QStringLiteral("~/code/site")) +
                           ". Stop asks it to quit, like Control\u2011C.";
    EXPECT_EQ(vite->state().detail, detail);
    click(vite);
    EXPECT_EQ(model().runningSelected(), std::set<std::string>{"vite"});
    EXPECT_EQ(model().runningHint(), detail);
    EXPECT_EQ(title(), "Stop 1");
    // The line's accessible label ends with its detail, and its value reads "selected" once
    // ticked.
    EXPECT_TRUE(vite->button()->accessibleNode().label.endsWith(". " + detail));
    EXPECT_EQ(vite->button()->accessibleNode().value, "selected");

    // Progress{0, 1} marks a stop under way, and the hint is set by hand. Keyboard focus still
    // replaces it, and the pointer moving to a spot off every line (430, 790) clears it to
    // nullopt.
    model().stopping.set(AppModel::Progress{0, 1});
    model().runningHint.set(QStringLiteral("stopping vite"));
    window->move(window->centre(view->itemLine("sim")));
    pagekit::flush();
    EXPECT_EQ(model().runningHint(), "stopping vite") << "hover leaves the stop's line";
    view->itemLine("sim")->button()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(model().runningHint(), view->itemLine("sim")->state().detail);
    window->move(QPoint(430, 790));
    pagekit::flush();
    EXPECT_EQ(model().runningHint(), std::nullopt);
}

TEST_F(RunningViewTest, TheButtonCountsTheStopAndTheStoppedLinesGo) {
    // Reaching sim passes the gate, and the page is checked between the gate being reached and
    // being opened. At that point the button counts the second of two, is disabled, and the hint
    // names sim.
    auto gate = std::make_shared<testkit::Gate>();
    harness.running->stopOne = [gate](const RunningItem& item) {
        if (item.id == "sim") gate->pass();
        return std::optional<std::string>();
    };
    click(link());
    click(view->footer()->mainButton());
    ASSERT_TRUE(testkit::waitUntil([&] { return gate->reached(); }));
    pagekit::flush();
    EXPECT_EQ(title(), "Stopping 2 of 2");
    EXPECT_FALSE(enabled());
    EXPECT_EQ(view->footer()->hint()->text(), "sim");
    gate->open();
    harness.settle();
    pagekit::flush();
    EXPECT_EQ(view->itemLine("vite"), nullptr);
    EXPECT_EQ(view->itemLine("sim"), nullptr);
    EXPECT_EQ(view->groupHead(Group::leftRunning), nullptr);
    // Both items are gone after the stop; the freed 2 × 200 MB is written as 0.4 GB.
    EXPECT_EQ(view->footer()->hint()->text(), "2 stopped, 0.4 GB RAM free again.");
    EXPECT_EQ(title(), "Nothing selected");
    EXPECT_FALSE(enabled());
}

// By keyboard: the button keeps the keyboard through the stop, also once it is the last thing on
// the page, and the outcome is read out; the keyboard leaving it takes it away.
TEST_F(RunningViewTest, AStopByKeyboardKeepsTheFocusOnTheButtonAndReadsTheOutcome) {
    // Every item passes the gate, so the single stop is caught while still under way.
    auto gate = std::make_shared<testkit::Gate>();
    harness.running->stopOne = [gate](const RunningItem&) {
        gate->pass();
        return std::optional<std::string>();
    };
    list({testkit::runningItem("vite", 200 * MB)});
    // The selection is set on the model directly, so that the keyboard stays on the button.
    model().runningSelected.set({"vite"});
    pagekit::flush();
    FooterButton* button = view->footer()->mainButton();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_TRUE(testkit::waitUntil([&] { return gate->reached(); }));
    pagekit::flush();
    EXPECT_EQ(title(), "Stopping 1 of 1");
    EXPECT_TRUE(button->hasFocus());
    EXPECT_FALSE(button->isAvailable());
    EXPECT_FALSE(button->accessibleNode().enabled);
    QTest::keyClick(button, Qt::Key_Space);  // nothing to press meanwhile

    // The number of announcements is taken before the stop ends, so that exactly one new one is
    // expected.
    const std::size_t said = harness.announcer->said.size();
    gate->open();
    harness.settle();
    pagekit::flush();
    EXPECT_EQ(view->itemLine("vite"), nullptr);
    // The button stays focused and visible with no lines left. Once focus leaves, it hides and is
    // disabled, since nothing is selected.
    EXPECT_TRUE(button->hasFocus());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(title(), "Nothing selected");
    ASSERT_EQ(harness.announcer->said.size(), said + 1);
    EXPECT_EQ(harness.announcer->said.back(), "1 stopped, 0.2 GB RAM free again.");

    button->clearFocus();
    pagekit::flush();
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
}

// Each line says its group, whose head stands apart from the lines.
TEST_F(RunningViewTest, EachLineSaysItsGroup) {
    // The button's tip carries its group's title.
    EXPECT_EQ(view->itemLine("vite")->button()->accessibleNode().tip, "Left running");
    EXPECT_EQ(view->itemLine("pg")->button()->accessibleNode().tip, "Check these first");
}

TEST_F(RunningViewTest, TheButtonCountsOnlyWhatIsStillListed) {
    // Ticks of items gone since neither title nor enable the button.
    model().runningSelected.set({"vite", "gone"});
    pagekit::flush();
    EXPECT_EQ(title(), "Stop 1");
    // Listing only pg drops vite, so the stored ticks no longer count and the button is disabled.
    list({testkit::runningItem("pg", 200 * MB, {}, {}, Kind::container, Group::check)});
    EXPECT_EQ(title(), "Nothing selected");
    EXPECT_FALSE(enabled());
}

// Empty list: no list, a hidden button, the footer sentence alone, and a page under 40 tall.
TEST_F(RunningViewTest, WithNothingRunningThePageIsTheSentenceAlone) {
    list({});
    EXPECT_FALSE(view->showsList());
    EXPECT_TRUE(view->footer()->mainButton()->isHidden());
    EXPECT_EQ(view->footer()->hint()->text(),
              "No dev servers, simulators or containers left running.");
    EXPECT_LT(view->heightForWidth(440), 40);
}

// Twelve lines overflow the room. With a room of 180, below 230, the list keeps a limit of 120,
// and the page's height is built from that limit and the footer's height at width 400.
TEST_F(RunningViewTest, BelowTheRoomOf230TheListStillTakes120) {
    std::vector<RunningItem> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(testkit::runningItem("s" + std::to_string(i), MB));
    list(many);
    view->setRoom(180);
    EXPECT_EQ(view->listHeightLimit(), 120);
    EXPECT_EQ(view->heightForWidth(440),
              120 - 8 + 16 + view->footer()->heightForWidth(400));
}

// Each page made from the registered kinds is of its own view class; the unique_ptrs own them
// here.
TEST(ListPages, TheIslandTakesBothPagesAsTheyAre) {
    testkit::Harness harness;
    IslandPages pages;
    addListPages(pages, harness.model());
    const std::unique_ptr<IslandPage> disk(pages.make(PageKind::disk));
    const std::unique_ptr<IslandPage> running(pages.make(PageKind::running));
    EXPECT_TRUE(qobject_cast<DiskView*>(disk.get()));
    EXPECT_TRUE(qobject_cast<RunningView*>(running.get()));
}

}  // namespace
