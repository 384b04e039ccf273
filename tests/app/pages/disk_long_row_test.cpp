// The Disk page on one opened row of many items, in less room than it needs: lines exist only
// near what the list shows, and a click, a sweep, the keyboard and a removal reach exactly the
// items meant wherever the list is scrolled.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "look/fitted_scroll.h"
#include "model/wording.h"
#include "page_kit.h"
#include "pages/disk_view.h"

using namespace brindlecap;
using corvale::Candidate;
using corvale::Category;
using corvale::Safety;

namespace {

constexpr int kItems = 300;
constexpr int kPitch = 36;  // a line and the space under it

class LongRow : public ::testing::Test {
protected:
    void SetUp() override {
        Wording::useLocale("en_US", "America/New_York");
        std::vector<Candidate> items;
        for (int i = 0; i < kItems; ++i)
            items.push_back(
                testkit::candidate("f" + std::to_string(i), 2'000'000'000 - i * 1'000'000));
        model().lastScan.set(model().currentDate());
        model().results.set({{Category::buildFolders,
                              corvale::ScanResult(Category::buildFolders, std::move(items))}});
        model().expanded.set({"safe-buildFolders"});
        view = new DiskView(model());
        view->setRoom(400);  // about eight lines of list
        window = std::make_unique<pagekit::Window>(view);
    }
    AppModel& model() { return harness.model(); }
    std::string id(int i) { return model().rows().front().items.at(std::size_t(i)).id(); }
    DiskLine* line(int i) { return view->itemLine(id(i)); }
    QScrollBar* bar() { return view->scroll()->area()->verticalScrollBar(); }
    // Scrolls the list so that item i is at the top of what it shows.
    void scrollTo(int i) {
        bar()->setValue(28 + 4 + kPitch * (i + 1));  // under the head and the row
        pagekit::flush();
    }
    // A point on item i's line, in the window.
    QPoint on(int i) { return window->at(line(i)->button(), QPoint(150, 16)); }

    testkit::Harness harness;
    DiskView* view = nullptr;  // owned by the window
    std::unique_ptr<pagekit::Window> window;
};

TEST_F(LongRow, MakesOnlyTheLinesNearWhatTheListShows) {
    ASSERT_TRUE(view->rowLine("safe-buildFolders"));
    EXPECT_TRUE(line(0));
    EXPECT_FALSE(line(100));
    EXPECT_FALSE(line(kItems - 1));
    scrollTo(150);
    EXPECT_TRUE(line(150));
    EXPECT_EQ(line(150)->state().id, id(150));
    EXPECT_FALSE(line(0)) << "the lines scrolled far away go";
    EXPECT_FALSE(view->rowLine("safe-buildFolders"));
    EXPECT_FALSE(line(kItems - 1));
}

TEST_F(LongRow, AClickFarDownTicksExactlyItsItem) {
    scrollTo(200);
    window->click(on(203));
    EXPECT_EQ(model().selected(), std::set<std::string>{id(203)});
    EXPECT_EQ(line(203)->state().mark, TickBox::Mark::on);
    EXPECT_EQ(line(202)->state().mark, TickBox::Mark::off);
    EXPECT_EQ(model().hint(), line(203)->state().detail);
    EXPECT_EQ(view->footer()->mainButton()->text(), "Delete 1.8 GB");
    scrollTo(0);
    EXPECT_EQ(view->rowLine("safe-buildFolders")->state().mark, TickBox::Mark::some);
}

TEST_F(LongRow, ASweepInAScrolledListTicksTheLinesItCrosses) {
    scrollTo(120);
    window->drag(on(121), {on(122), on(123)});
    pagekit::flush();
    EXPECT_EQ(model().selected(), (std::set<std::string>{id(121), id(122), id(123)}));
}

TEST_F(LongRow, LinesScrolledIntoViewShowTheirTicksAtOnce) {
    model().selected.set({id(180)});
    pagekit::flush();
    ASSERT_FALSE(line(180));
    bar()->setValue(28 + 4 + kPitch * 180);  // made now, by the scroll itself
    ASSERT_TRUE(line(180) && line(181));
    // Beyond the share bar, a ticked line is lilac at 0.18 and an unticked one white at 0.05.
    const auto alpha = [](DiskLine* made) {
        QImage image(made->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        made->render(&image, {}, {}, QWidget::DrawChildren);
        return image.pixelColor(made->width() / 2, 2).alpha();
    };
    EXPECT_NEAR(alpha(line(180)), 0.18 * 255, 3) << "not springing up from unticked";
    EXPECT_NEAR(alpha(line(181)), 0.05 * 255, 3);
}

TEST_F(LongRow, TabGoesDownTheRowInItsOrderAndTheListFollows) {
    // Back up the row a little after a scroll down, the lines made last lying above some made
    // first, and with the main button taking focus too.
    model().selected.set({id(0)});
    scrollTo(150);
    scrollTo(140);
    line(141)->button()->setFocus(Qt::TabFocusReason);
    for (int i = 142; i <= 170; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pagekit::flush();
        ASSERT_TRUE(line(i)) << i;
        ASSERT_TRUE(line(i)->button()->hasFocus()) << "item " << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(line(169)->button()->hasFocus());
    const QWidget* shown = view->scroll()->area()->viewport();
    const QWidget* focused = line(169)->button();
    const QPoint top = focused->mapTo(shown, QPoint(0, 0));
    EXPECT_TRUE(shown->rect().contains(QRect(top, focused->size()))) << "scrolled along";
    EXPECT_EQ(model().hint(), line(169)->state().detail);
}

TEST_F(LongRow, ARemovalShowsItsProgressAndLeavesEveryLineToItsOwnItem) {
    model().selected.set({id(4), id(5), id(6)});
    pagekit::flush();
    const QString before = view->rowLine("safe-buildFolders")->state().size;
    auto gate = std::make_shared<testkit::Gate>();
    harness.disk->cleanOne = [gate](const Candidate&) {
        gate->pass();
        return std::optional<std::string>();
    };
    window->click(window->centre(view->footer()->mainButton()));
    ASSERT_TRUE(testkit::waitUntil([&] { return gate->reached(); }));
    pagekit::flush();
    EXPECT_EQ(view->footer()->mainButton()->text(), "Deleting 1 of 3");
    EXPECT_EQ(model().hint(), Wording::isolated(QStringLiteral("f4")));
    EXPECT_EQ(line(5)->state().mark, TickBox::Mark::on);
    gate->open();
    harness.settle();
    pagekit::flush();
    // The lines below the removed ones moved up; the row's figures are its new ones.
    ASSERT_EQ(model().rows().front().items.size(), std::size_t(kItems - 3));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(line(i)) << i;
        EXPECT_EQ(line(i)->state().title,
                  Wording::isolated("f" + std::to_string(i < 4 ? i : i + 3)));
        EXPECT_EQ(line(i)->state().mark, TickBox::Mark::off);
    }
    const DiskLineState& row = view->rowLine("safe-buildFolders")->state();
    EXPECT_NE(row.size, before);
    EXPECT_EQ(row.size, Wording::sizeText(total(model().rows().front().items)));
}

TEST_F(LongRow, ALineThatGoesWithTheKeyboardFocusHandsItOnWhileTheListChanges) {
    // The focused line is the last one shown, and it goes with every item after it: the focus
    // handed on to the next line scrolls the list while the list is still taking its lines away.
    scrollTo(100);
    int last = 100;
    const QWidget* shown = view->scroll()->area()->viewport();
    const auto isShown = [&](int i) {
        return line(i) &&
               shown->rect().contains(line(i)->mapTo(shown, QPoint(0, line(i)->height())));
    };
    while (isShown(last + 1)) ++last;
    line(last)->button()->setFocus(Qt::TabFocusReason);
    pagekit::flush();
    model().results.modify([&](auto& all) {
        auto& found = all.at(Category::buildFolders).candidates;
        found.erase(found.begin() + last, found.end());
    });
    pagekit::flush();
    ASSERT_EQ(model().rows().front().items.size(), std::size_t(last));
    // Every line left shows its own item, and the focus is on a control that is still there.
    int made = 0;
    for (int i = 0; i < last; ++i) {
        if (!line(i)) continue;
        ++made;
        EXPECT_EQ(line(i)->state().id, id(i)) << i;
    }
    EXPECT_GT(made, 0);
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(!focus || focus->isVisible());
}

TEST_F(LongRow, AScrollBeforeThePageFollowsNewRowsMakesNoStaleLine) {
    // The row shrinks to ten items; a scroll to where it used to end comes before the page's
    // turn to follow, so the rows list nothing there any more.
    model().results.modify([](auto& all) {
        auto& found = all.at(Category::buildFolders).candidates;
        found.erase(found.begin(), found.end() - 10);
    });
    bar()->setValue(28 + 4 + kPitch * (kItems - 20));
    pagekit::flush();
    ASSERT_EQ(model().rows().front().items.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(line(i)) << i;
        EXPECT_EQ(line(i)->state().title, Wording::isolated("f" + std::to_string(kItems - 10 + i)));
    }
}

}  // namespace
