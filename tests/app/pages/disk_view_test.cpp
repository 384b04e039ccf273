// The Disk tab's page on a model of fakes: its groups, heads and lines, the link and the chevrons,
// clicks and sweeps through the window, the footer through a confirmation and a removal, and its
// height within the room the island gives it.
#include "pages/disk_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>

#include "look/fitted_scroll.h"
#include "look/link_button.h"
#include "look/section_head.h"
#include "model/wording.h"
#include "page_kit.h"

using namespace brindlecap;
using corvale::Candidate;
using corvale::Category;
using corvale::CleanupAction;
using corvale::Safety;

namespace {

// A decimal gigabyte of 10^9 bytes; for example, a at 2 GB and b at 1 GB read as "3.0 GB" on the
// row and "Delete 3 GB" on the footer.
constexpr std::int64_t GB = 1'000'000'000;

// Builds each test candidate through testkit with the given category and safety; the action
// defaults to a trash action, and std::nullopt means no action at all, as docker d has.
Candidate leftover(Category category, const std::string& id, std::int64_t bytes, Safety safety,
                   std::optional<CleanupAction> action = CleanupAction::Trash{{"/nowhere"}}) {
    return testkit::candidate(id, bytes, safety, category, std::nullopt, std::nullopt,
                              std::move(action));
}

// Safe: build folders a (2 GB) and b (1 GB), caches c (0.5 GB). Review: worktree w (4 GB),
// removed for good. Blocked: docker d, which gets no line.
std::map<Category, corvale::ScanResult> leftovers() {
    // Pairs a category with its ScanResult so that the braced list below builds the map's entries
    // directly.
    const auto result = [](Category category, std::vector<Candidate> found) {
        return std::pair{category, corvale::ScanResult(category, std::move(found))};
    };
    // One entry per category, keyed by Category, so tests can erase whole categories to shape
    // other layouts.
    return {result(Category::buildFolders,
                   {leftover(Category::buildFolders, "a", 2 * GB, Safety::safe),
                    leftover(Category::buildFolders, "b", 1 * GB, Safety::safe)}),
            result(Category::caches, {leftover(Category::caches, "c", GB / 2, Safety::safe)}),
            result(Category::worktrees,
                   {leftover(Category::worktrees, "w", 4 * GB, Safety::review,
                             CleanupAction::RemoveWorktree{"/r", "/r-w", "feat"})}),
            result(Category::docker,
                   {leftover(Category::docker, "d", 9 * GB, Safety::blocked, std::nullopt)})};
}

class DiskViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts below are English with a decimal point, so the locale is fixed before
        // the view builds any of them.
        Wording::useLocale("en_US", "America/New_York");
        // The model gets a scan time of now along with the results, before the view exists, so the
        // view's first build already sees the rows.
        model().lastScan.set(model().currentDate());
        model().results.set(leftovers());
        // The view is made only after the model is filled, so its first layout has every group,
        // head and line.
        view = new DiskView(model());
        // The window takes ownership of the view, and the fixture keeps a raw pointer for its
        // lookups.
        window = std::make_unique<pagekit::Window>(view);
    }
    AppModel& model() { return harness.model(); }
    DiskLine* row(const std::string& id) { return view->rowLine(id); }
    QString title() { return view->footer()->mainButton()->text(); }
    bool enabled() { return view->footer()->mainButton()->isEnabled(); }
    // Yields nullptr when there is no safe group, or when its head's trailing widget is not a
    // LinkButton, because qobject_cast returns null on a mismatch.
    LinkButton* link() {
        SectionHead* head = view->groupHead(Safety::safe);
        return head ? qobject_cast<LinkButton*>(head->trailing()) : nullptr;
    }
    // Clicks go through the window at the widget's centre, so they take the same hit-testing path
    // as a real pointer rather than going to the widget directly.
    void click(QWidget* widget) { window->click(window->centre(widget)); }
    // The item ids the model holds as selected, in the form "category:name", such as
    // "buildFolders:a".
    std::set<std::string> ticked() { return model().selected(); }

    testkit::Harness harness;
    DiskView* view = nullptr;  // owned by the window
    std::unique_ptr<pagekit::Window> window;
};

TEST_F(DiskViewTest, ListsTheGroupsWithOneScaleOfShares) {
    ASSERT_TRUE(view->showsList());
    SectionHead* safe = view->groupHead(Safety::safe);
    SectionHead* review = view->groupHead(Safety::review);
    ASSERT_TRUE(safe && review);
    // Safe comes first; the second head is lifted by 8 into its own space above.
    EXPECT_LT(safe->y(), review->y());
    // geometry().bottom() is top + height - 1, hence the + 1. If the caches row ends at 99, the
    // review head sits at 99 + 1 + 4 - 8 = 96.
    EXPECT_EQ(review->y(), row("safe-caches")->geometry().bottom() + 1 + 4 - 8);
    EXPECT_EQ(link()->text(), "Select all");
    EXPECT_EQ(review->trailing(), nullptr);
    EXPECT_EQ(view->itemLine("docker:d"), nullptr) << "blocked candidates get no line";
    // The largest row, in the other group, spans the bar; the rest are on its scale.
    EXPECT_DOUBLE_EQ(row("review-worktrees")->state().share, 1.0);
    EXPECT_DOUBLE_EQ(row("safe-buildFolders")->state().share, 0.75);
    // A row of one item opens not and explains its item; a row of more has a chevron.
    EXPECT_TRUE(row("safe-caches")->chevron()->isHidden());
    // A one-item row's detail is the item's title, a full stop, and the reason text testkit gives
    // its candidates.
    EXPECT_EQ(row("safe-caches")->state().detail,
              Wording::isolated(QStringLiteral("c")) + ". " +
                  Wording::isolated(QStringLiteral("Because.")));
    EXPECT_FALSE(row("safe-buildFolders")->chevron()->isHidden());
    // Nothing is ticked yet, so the footer button is disabled and says so.
    EXPECT_EQ(title(), "Nothing selected");
    EXPECT_FALSE(enabled());
}

TEST_F(DiskViewTest, EveryLineAndButtonReadsOut) {
    const auto face = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget);
    };
    // Ticking the build folders row first makes its value read "selected" and the footer title
    // "Delete 3 GB".
    click(row("safe-buildFolders")->button());
    DiskLine* folders = row("safe-buildFolders");
    const QString detail = folders->state().detail;
    // A line's description is its group, whose head stands apart from the lines.
    struct Case {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
        QString value;
        QString description;
    };
    // Row names join title, size and what removal does. The description comes from the group, so
    // it is empty for the chevron, link and footer, and the chevron's value follows the row being
    // closed.
    const Case cases[] = {
        {folders->button(), QAccessible::CheckBox, "Build folders, 3.0 GB, to the Trash. " + detail,
         "selected", "Safe"},
        {row("review-worktrees")->button(), QAccessible::CheckBox,
         "Worktrees, 4.0 GB, gone, branch stays. " + row("review-worktrees")->state().detail,
         "not selected", "Check these first"},
        {folders->chevron(), QAccessible::Button, "Items in Build folders", "hidden", ""},
        {link(), QAccessible::Button, "Select all", "", ""},
        {view->footer()->mainButton(), QAccessible::Button, "Delete 3 GB", "", ""},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* read = face(c.widget);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        EXPECT_EQ(read->text(QAccessible::Value), c.value) << c.name.toStdString();
        EXPECT_EQ(read->text(QAccessible::Description), c.description) << c.name.toStdString();
    }
    // The head itself reads out as its group's name, which is the same text the lines carry as
    // their description.
    EXPECT_EQ(face(view->groupHead(Safety::safe))->text(QAccessible::Name), "Safe");
}

// The chevron stands before its line for the Tab key, says whether the row is open, and says so
// when the keyboard opens or closes it (the toolkit tells a reader nothing of that change).
TEST_F(DiskViewTest, TheChevronComesFirstAndSaysWhetherItsRowIsOpen) {
    DiskLine* folders = row("safe-buildFolders");
    ChevronButton* chevron = folders->chevron();
    // Starting on the chevron, a single Tab reaches the row's button, which shows that the chevron
    // comes right before it in tab order.
    chevron->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chevron, Qt::Key_Tab);
    EXPECT_TRUE(folders->button()->hasFocus());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(chevron);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->state().expandable);
    EXPECT_FALSE(read->state().expanded);
    EXPECT_TRUE(read->state().collapsed);

    // Focus is put back on the chevron because the Tab above moved it to the row's button.
    chevron->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chevron, Qt::Key_Space);
    pagekit::flush();
    EXPECT_TRUE(model().expanded().contains("safe-buildFolders"));
    EXPECT_TRUE(read->state().expanded);
    EXPECT_EQ(read->text(QAccessible::Value), "shown");
    // The announcer records every spoken text, so back() is the most recent announcement.
    EXPECT_EQ(harness.announcer->said.back(), "expanded");
    // Toggling the row keeps focus on the chevron, so Return can close it straight away.
    EXPECT_TRUE(chevron->hasFocus());
    QTest::keyClick(chevron, Qt::Key_Return);
    pagekit::flush();
    EXPECT_FALSE(model().expanded().contains("safe-buildFolders"));
    EXPECT_EQ(harness.announcer->said.back(), "collapsed");
}

TEST_F(DiskViewTest, WithReviewRowsOnlyThatGroupIsFirstAndHasNoLink) {
    // Only worktrees and the blocked docker remain; docker gets no line, so review is the first
    // and only group.
    auto only = leftovers();
    only.erase(Category::buildFolders);
    only.erase(Category::caches);
    model().results.set(only);
    // fit resizes the window to the page's new height before any geometry is read.
    window->fit();
    EXPECT_EQ(view->groupHead(Safety::safe), nullptr);
    SectionHead* review = view->groupHead(Safety::review);
    ASSERT_TRUE(review);
    EXPECT_EQ(review->y(), 0);
    EXPECT_EQ(review->height(), 28) << "a first head has no space above";
    EXPECT_EQ(review->trailing(), nullptr);
}

TEST_F(DiskViewTest, WithNoRowsThePageIsTheFooterLineAlone) {
    model().results.set({});
    window->fit();
    EXPECT_FALSE(view->showsList());
    EXPECT_TRUE(view->footer()->mainButton()->isHidden());
    EXPECT_EQ(view->footer()->hint()->text(), "Nothing to clean up.");
    // With nothing listed the page keeps no reserved list height, only the footer line.
    EXPECT_LT(view->heightForWidth(440), 40) << "no minimum height when empty";
    // A removal under way keeps the buttons.
    model().removing.set(AppModel::Progress{0, 2});
    pagekit::flush();
    EXPECT_FALSE(view->footer()->mainButton()->isHidden());
    EXPECT_EQ(title(), "Deleting 1 of 2");
}

TEST_F(DiskViewTest, SelectAllTicksTheSafeGroupAndSelectNoneUnticksIt) {
    // Select all ticks only the safe group. Worktrees stays unticked, and the title is 2 + 1 + 0.5
    // = 3.5 GB.
    click(link());
    EXPECT_EQ(ticked(), (std::set<std::string>{"buildFolders:a", "buildFolders:b", "caches:c"}));
    EXPECT_EQ(link()->text(), "Select none");
    EXPECT_EQ(title(), "Delete 3.5 GB");
    EXPECT_TRUE(enabled());
    // One unticked by hand: the link ticks them all again.
    click(row("safe-caches"));
    EXPECT_EQ(link()->text(), "Select all");
    click(link());
    click(link());
    EXPECT_TRUE(ticked().empty());
}

TEST_F(DiskViewTest, ClicksTickRowsAndItemsAndSetTheHint) {
    DiskLine* folders = row("safe-buildFolders");
    // A row's button ticks every item in the row, and the trailing text names the trash action the
    // helper gave them.
    click(folders->button());
    EXPECT_EQ(ticked(), (std::set<std::string>{"buildFolders:a", "buildFolders:b"}));
    EXPECT_EQ(model().hint(), folders->state().detail);
    EXPECT_EQ(folders->button()->shownAfterwards(), QString("to the Trash"));

    click(folders->chevron());
    pagekit::flush();
    EXPECT_TRUE(model().expanded().contains("safe-buildFolders"));
    DiskLine* b = view->itemLine("buildFolders:b");
    ASSERT_TRUE(b);
    // Item lines are indented 24 past their row.
    EXPECT_EQ(b->x(), folders->x() + 24);
    EXPECT_EQ(b->state().title, Wording::isolated(QStringLiteral("b")));
    EXPECT_EQ(b->state().detail,
              b->state().title + ". " + Wording::isolated(QStringLiteral("Because.")));
    // Unticking b alone leaves the row partly ticked, and the row's style still counts as on.
    click(b->button());
    EXPECT_EQ(ticked(), (std::set<std::string>{"buildFolders:a"}));
    EXPECT_EQ(folders->state().mark, TickBox::Mark::some);
    EXPECT_TRUE(folders->style().isOn);
    EXPECT_EQ(row("safe-buildFolders"), folders) << "lines are kept across changes";
    // A partly ticked row ticks the rest.
    click(folders->button());
    EXPECT_EQ(folders->state().mark, TickBox::Mark::on);

    click(folders->chevron());
    pagekit::flush();
    // Closing the row drops the item lookup at once, even while the closed lines are still fading.
    EXPECT_EQ(view->itemLine("buildFolders:b"), nullptr);
    // While the closed lines fade, the row now in their place and lines opened anew take clicks.
    click(row("safe-caches")->button());
    EXPECT_TRUE(ticked().contains("caches:c"));
    click(folders->chevron());
    pagekit::flush();
    ASSERT_TRUE(view->itemLine("buildFolders:b"));
    click(view->itemLine("buildFolders:b")->button());
    EXPECT_EQ(ticked(), (std::set<std::string>{"buildFolders:a", "caches:c"}));
}

// Each case names its test, the selection before, the pointer path, and the selection expected
// after.
struct SweepCase {
    const char* name;
    std::set<std::string> before;
    std::vector<const char*> path;  // the lines the pointer goes over, from the press
    std::set<std::string> after;
};

// Parametrised over SweepCase while reusing DiskViewTest's setup, window and helpers.
class DiskSweep : public DiskViewTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(DiskSweep, TicksOrUnticksWhatThePointerRestsOn) {
    const SweepCase& c = GetParam();
    model().selected.set(c.before);
    pagekit::flush();
    // Turns a path name into a point. "gap" is 2 px above the caches row, "head" is the review
    // head's centre, "chevron" is the build folders chevron, and any other name is a point inside
    // that row's button.
    const auto at = [&](const std::string& id) -> QPoint {
        if (id == "gap") return window->at(row("safe-caches"), QPoint(100, -2));
        if (id == "head") return window->centre(view->groupHead(Safety::review));
        if (id == "chevron") return window->centre(row("safe-buildFolders")->chevron());
        return window->at(row(id)->button(), QPoint(120, 16));
    };
    std::vector<QPoint> through;
    // The first path entry is the press, the following entries are passed through, and the last is
    // where the release happens.
    for (std::size_t i = 1; i < c.path.size(); ++i) through.push_back(at(c.path[i]));
    window->drag(at(c.path[0]), through);
    pagekit::flush();
    EXPECT_EQ(ticked(), c.after);
    // Whatever the path crosses, including the chevron, the expanded set has to stay empty.
    EXPECT_TRUE(model().expanded().empty()) << "no sweep opens a row";
    EXPECT_FALSE(view->sweep().isSweeping()) << "a turn after the release";
}

// The full set leaves out docker:d, because blocked candidates have no line to sweep across.
const std::set<std::string> folders = {"buildFolders:a", "buildFolders:b"};
const std::set<std::string> all = {"buildFolders:a", "buildFolders:b", "caches:c",
                                   "worktrees:w"};

// The name lambda turns each case into a test name, so the names use underscores only. A one-entry
// path has no moves, so it is a plain click.
INSTANTIATE_TEST_SUITE_P(
    Drags, DiskSweep,
    ::testing::Values(
        SweepCase{"from_an_unticked_row_ticks_every_line_and_not_the_last_twice",
                  {},
                  {"safe-buildFolders", "safe-caches", "review-worktrees"},
                  all},
        SweepCase{"from_a_ticked_row_unticks", all, {"safe-buildFolders", "safe-caches"},
                  {"worktrees:w"}},
        SweepCase{"coming_back_changes_nothing",
                  {},
                  {"safe-buildFolders", "safe-caches", "safe-buildFolders"},
                  {"buildFolders:a", "buildFolders:b", "caches:c"}},
        SweepCase{"from_a_gap_changes_nothing", {}, {"gap", "safe-caches", "review-worktrees"}, {}},
        SweepCase{"from_a_head_changes_nothing", {}, {"head", "review-worktrees"}, {}},
        SweepCase{"under_12_is_a_click", {}, {"safe-buildFolders"}, folders},
        SweepCase{"released_over_the_chevron_it_began_on_opens_nothing",
                  {},
                  {"chevron", "safe-caches", "chevron"},
                  {"buildFolders:a", "buildFolders:b", "caches:c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskViewTest, AShortDragIsAClick) {
    DiskLine* caches = row("safe-caches");
    const QPoint start = window->at(caches->button(), QPoint(100, 16));
    // A move of 6 right and 5 down still counts as a click, so it ticks c and sets the hint just
    // as a click does.
    window->drag(start, {start + QPoint(6, 5)});
    EXPECT_EQ(ticked(), std::set<std::string>{"caches:c"});
    EXPECT_EQ(model().hint(), caches->state().detail);
}

TEST_F(DiskViewTest, HoverAndFocusSetTheHintUnlessAskingAndLeavingClearsIt) {
    DiskLine* caches = row("safe-caches");
    window->move(window->centre(caches));
    pagekit::flush();
    EXPECT_EQ(model().hint(), caches->state().detail);
    // This point lies outside the page, and leaving the page clears the hint.
    window->move(QPoint(430, 790));  // off the page
    pagekit::flush();
    EXPECT_EQ(model().hint(), std::nullopt);

    model().selected.set({"worktrees:w"});
    // While the confirmation is asked, focusing a line does not replace the hint.
    model().asks.set(true);
    pagekit::flush();
    window->move(window->centre(caches));
    caches->button()->setFocus(Qt::TabFocusReason);
    pagekit::flush();
    EXPECT_EQ(model().hint(), std::nullopt);
    model().asks.set(false);
    row("safe-buildFolders")->button()->setFocus(Qt::TabFocusReason);
    // This is checked without a flush, so focus sets the hint straight away once asking ends.
    EXPECT_EQ(model().hint(), row("safe-buildFolders")->state().detail);
    // While removing, hovering leaves the item being handled in the hint.
    model().removing.set(AppModel::Progress{0, 1});
    // During a removal the hint names the item being handled, and hovering another row leaves it
    // in place.
    model().hint.set(QStringLiteral("w"));
    window->move(window->centre(row("review-worktrees")));
    pagekit::flush();
    EXPECT_EQ(model().hint(), "w");
    // Hiding the view clears the hint.
    view->hide();
    EXPECT_EQ(model().hint(), std::nullopt);
}

TEST_F(DiskViewTest, TheButtonAsksThenRemovesCountingFromOne) {
    // cleanOne marks the gate as reached, then blocks until it is opened, so the test can read the
    // page in the middle of a removal.
    auto gate = std::make_shared<testkit::Gate>();
    harness.disk->cleanOne = [gate](const Candidate&) {
        gate->pass();
        return std::optional<std::string>();
    };
    click(row("review-worktrees"));
    click(row("safe-caches"));
    // The worktrees at 4 GB plus the caches at 0.5 GB make 4.5 GB.
    EXPECT_EQ(title(), "Delete 4.5 GB");
    // Because the worktrees are removed for good, the first press asks: the warning names that
    // category and is set as the button's tip.
    click(view->footer()->mainButton());
    const QString warning = "This won't come back on its own: Worktrees.";
    EXPECT_EQ(view->footer()->hint()->text(), warning);
    EXPECT_TRUE(view->footer()->hint()->isWarning());
    EXPECT_FALSE(view->footer()->cancelButton()->isHidden());
    EXPECT_EQ(view->footer()->mainButton()->accessibleNode().tip, warning);
    click(view->footer()->cancelButton());
    EXPECT_FALSE(model().asks());
    EXPECT_TRUE(view->footer()->cancelButton()->isHidden());
    EXPECT_FALSE(view->footer()->hint()->isWarning());

    click(view->footer()->mainButton());
    // The harness runs for one second before the confirming press.
    harness.run(std::chrono::seconds(1));
    click(view->footer()->mainButton());
    ASSERT_TRUE(testkit::waitUntil([&] { return gate->reached(); }));
    pagekit::flush();
    // The gate holds the first item, so the title counts it from one and the button stays disabled
    // until all is done.
    EXPECT_EQ(title(), "Deleting 1 of 2");
    EXPECT_FALSE(enabled());
    gate->open();
    harness.settle();
    pagekit::flush();
    // Once the removal settles, both removed rows are gone and the button returns to its empty
    // state.
    EXPECT_EQ(row("review-worktrees"), nullptr);
    EXPECT_EQ(row("safe-caches"), nullptr);
    EXPECT_EQ(title(), "Nothing selected");
    EXPECT_FALSE(enabled());
}

TEST_F(DiskViewTest, TheButtonCountsOnlyWhatIsStillListed) {
    // Ticks of items no rescan found again neither title nor enable the button.
    model().selected.set({"caches:c", "caches:gone"});
    pagekit::flush();
    EXPECT_EQ(title(), "Delete 500 MB");
    auto fewer = leftovers();
    fewer.erase(Category::caches);
    // A rescan without caches drops c as well, leaving no listed item ticked even though the
    // selection keeps its ids.
    model().results.set(fewer);
    pagekit::flush();
    EXPECT_EQ(title(), "Nothing selected");
    EXPECT_FALSE(enabled());
}

TEST_F(DiskViewTest, RowsOfNoBytesHaveNoShareBar) {
    // The model lists nothing under a megabyte; handed such rows anyway, the page divides by 1.
    const Candidate empty = leftover(Category::caches, "e", 0, Safety::safe);
    // Rows are set directly, bypassing results, so a zero-byte row can reach the page.
    model().rows.set({{"safe-caches", Category::caches, "Caches", Safety::safe, {empty}}});
    pagekit::flush();
    ASSERT_TRUE(row("safe-caches"));
    // The total is zero, and dividing by 1 in its place gives 0 rather than NaN.
    EXPECT_EQ(row("safe-caches")->state().share, 0.0) << "not 0 / 0";
}

TEST_F(DiskViewTest, TheListKeepsToTheRoomAndScrollsBeyondIt) {
    model().expanded.set({"safe-buildFolders"});
    pagekit::flush();
    const int footer = view->footer()->heightForWidth(400);
    const int whole = view->heightForWidth(440);
    // A room of 200 caps the list at 120, and the page height is that list with its fixed offsets
    // plus the footer.
    view->setRoom(200);  // less than the footer and 120 of list
    EXPECT_EQ(view->listHeightLimit(), 120);
    EXPECT_EQ(view->heightForWidth(440), 120 - 8 + 16 + footer);
    window->fit();
    // Results arriving keep the lines and the scroll position.
    QScrollBar* bar = view->scroll()->area()->verticalScrollBar();
    // The maximum is checked first, so the setValue of 40 below is not clamped.
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    DiskLine* caches = row("safe-caches");
    // New results add a review row below the fold. It gets a frame but no line, while the existing
    // caches line and the scroll position both stay.
    model().results.modify([](auto& all) {
        all.insert_or_assign(Category::models, corvale::ScanResult(Category::models,
            {leftover(Category::models, "m", GB, Safety::review)}));
    });
    pagekit::flush();
    const LineFrames frames = view->list()->frames();
    ASSERT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const auto& frame) { return frame.first == "row:review-models"; }));
    EXPECT_EQ(row("review-models"), nullptr) << "not made while out of view";
    EXPECT_EQ(row("safe-caches"), caches);
    EXPECT_EQ(bar->value(), 40);

    // Lifting the cap gives the full height plus 32 + 4 for the added row.
    view->setRoom(2000);
    EXPECT_EQ(view->heightForWidth(440), whole + 32 + 4);
}

}  // namespace
