#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QFontMetricsF>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "island_kit.h"
#include "look/brand.h"
#include "look/fitted_scroll.h"
#include "look/link_button.h"
#include "shell/closed_island.h"
#include "shell/head_view.h"
#include "shell/open_panel.h"
#include "shell/page_area.h"
#include "shell/tabs.h"

namespace brindlecap::testing_look {
namespace {

using corvale::Category;
using corvale::Safety;

// Rows whose safe part is `bytes`: the glance shows what can go from 1 GB.
std::vector<AppModel::DiskRow> safeRows(std::int64_t bytes) {
    corvale::Candidate item("docker-a", Category::docker, "node:20", "Not used", bytes,
                            std::nullopt, Safety::safe,
                            corvale::CleanupAction(corvale::CleanupAction::Trash{{"/tmp/a"}}),
                            std::nullopt, std::nullopt);
    return {{"safe-docker", Category::docker, "Docker images", Safety::safe, {item}}};
}

TEST_F(IslandTest, ClosedAtTheNotchIsBlackInsideAndClearOutside) {
    place(true);
    make({480, 120});
    EXPECT_FALSE(model().glance());
    EXPECT_EQ(island->targetSize(), QSizeF(274, 32));
    const QRect rect = islandRect();
    EXPECT_EQ(rect, QRect(103, 0, 274, 32));

    const QImage image = pixels();
    EXPECT_TRUE(near(at(image, rect.center().x(), 20), Qt::black));
    EXPECT_EQ(alphaAt(image, {rect.center().x(), 20}), 255);
    // Square top corners hang from the screen's edge; the bottom ones are rounded.
    EXPECT_EQ(alphaAt(image, {rect.left(), 0}), 255);
    EXPECT_EQ(alphaAt(image, rect.bottomLeft()), 0);
    // The flares blend the top corners into the screen's edge, just outside the island.
    EXPECT_EQ(alphaAt(image, {rect.left() - 1, 0}), 255);
    EXPECT_EQ(alphaAt(image, {rect.left() - 7, 6}), 0);
    // Beyond the island the window is clear.
    EXPECT_EQ(alphaAt(image, {20, 10}), 0);
    EXPECT_EQ(alphaAt(image, {rect.center().x(), 60}), 0);
    // The mark on the left, in white.
    EXPECT_TRUE(anywhere(image, QRect(rect.left() + 14, 8, 16, 16), Qt::white, 40));
}

TEST_F(IslandTest, HoverGrowsTheClosedIsland) {
    place(true);
    make({480, 120});
    island->closedIsland()->onHover(true);
    settle();
    EXPECT_EQ(island->targetSize(), QSizeF(282, 32));
    island->closedIsland()->onHover(false);
    settle();
    EXPECT_EQ(island->targetSize(), QSizeF(274, 32));
}

TEST_F(IslandTest, TheGlanceWidensBothSides) {
    place(true);
    make({480, 120});
    model().rows.set(safeRows(12'400'000'000));
    settle();
    const auto glance = model().glance();
    ASSERT_TRUE(glance);
    const qreal side = IslandMetrics::side(glance);
    EXPECT_GT(side, 42);
    EXPECT_EQ(island->targetSize(), QSizeF(190 + 2 * side, 32));
    // The glance's white text sits on the right side.
    const QRect rect = islandRect();
    EXPECT_TRUE(anywhere(pixels(), QRect(rect.right() - side, 6, side - 14, 20), Qt::white, 60));
}

TEST_F(IslandTest, ASignalHangsBelowTheNotch) {
    place(true);
    make();
    model().signal.set(QStringLiteral("Claude 5h runs out at 3:05 PM"));
    settle();
    const qreal width = std::max<qreal>({274, IslandMetrics::signalWidth(model().signal()), 360});
    EXPECT_EQ(island->targetSize(), QSizeF(width, 74));
    const QRect rect = islandRect();
    const QImage image = pixels();
    // The first row still shows the mark; the signal's words lie below it, on black.
    EXPECT_TRUE(anywhere(image, QRect(rect.left() + 14, 8, 16, 16), Qt::white, 40));
    EXPECT_TRUE(anywhere(image, QRect(rect.left() + 20, 40, rect.width() - 40, 26), Qt::white, 60));
    EXPECT_TRUE(near(at(image, rect.left() + 4, 50), Qt::black));
    EXPECT_EQ(alphaAt(image, {rect.center().x(), 90}), 0);

    // Read out as the signal itself; the glance's tooltip gives way.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(island->closedIsland());
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Claude 5h runs out at 3:05 PM"));
    EXPECT_EQ(face->text(QAccessible::Value), QString());
    EXPECT_EQ(island->closedIsland()->toolTip(), QString());
}

TEST_F(IslandTest, AVeryLongSignalIsHeldTo440AndShrinksBeforeItIsCut) {
    place(true);
    make();
    const QString text = QStringLiteral(
        "Claude week runs out on Friday at 9:00 AM, before it resets on Saturday morning");
    model().signal.set(text);
    settle();
    EXPECT_EQ(island->targetSize().width(), 440);
    const FittedText fitted = fitText(text, Font::section(), 440 - 28, 0.8);
    EXPECT_EQ(fitted.font.pixelSize(), 12);  // 15 down to 0.8 of it, then cut
    EXPECT_NE(fitted.text, text);
}

TEST_F(IslandTest, ClosedIslandReadsAsOpenBrindlecap) {
    place(true);
    make({480, 120});
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(island->closedIsland());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Open Brindlecap"));
    EXPECT_EQ(face->text(QAccessible::Value), model().glanceTip());
    EXPECT_EQ(island->closedIsland()->toolTip(), model().glanceTip());
}

TEST_F(IslandTest, UnderTheStatusItemClosedWithoutSignalIsInvisible) {
    place(false, {190, 32}, 800, 150);
    make();
    EXPECT_EQ(island->currentFrame().shown, 0);
    const QImage image = pixels();
    for (int x = 0; x < 480; x += 20) EXPECT_EQ(alphaAt(image, {x, 20}), 0) << x;
    // It takes no clicks either.
    EXPECT_TRUE(island->closedIsland()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(IslandTest, UnderTheStatusItemASignalIsAPillLeaningToTheIcon) {
    place(false, {190, 32}, 800, 150);
    make();
    model().signal.set(QStringLiteral("3 servers left running for hours"));
    settle();
    const qreal width = std::max<qreal>(IslandMetrics::signalWidth(model().signal()), 320);
    EXPECT_EQ(island->targetSize(), QSizeF(width, 44));
    const QRect rect = islandRect();
    // Shifted towards the icon by at most 60.
    EXPECT_EQ(rect.left(), qRound((480 - width) / 2 + 60));
    const QImage image = pixels();
    EXPECT_TRUE(near(at(image, rect.center().x(), 3), Qt::black, 3));
    // All four corners are round, with a faint white outline.
    EXPECT_EQ(alphaAt(image, rect.topLeft()), 0);
    EXPECT_TRUE(near(at(image, rect.center().x(), 0), overBlack(Qt::white, 0.14), 6));
    // The line shows with the pill that was hidden.
    EXPECT_TRUE(anywhere(image, rect.adjusted(20, 12, -20, -12), Qt::white, 30));
}

TEST_F(IslandTest, ClicksToggleAndARightClickOpensTheMenu) {
    place(true);
    make({480, 120});
    const QPoint middle = island->closedIsland()->rect().center();
    QTest::mouseClick(island->closedIsland(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(menus, 0);
    QTest::mouseClick(island->closedIsland(), Qt::RightButton, {}, middle);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(menus, 1);
}

TEST_F(IslandTest, OpenSizeFollowsTheHeadAndThePage) {
    place(true);
    pages.set(PageKind::running, [] { return new PlaceholderPage(200); });
    make();
    model().tab.set(AppModel::Tab::running);
    model().isOpen.set(true);
    settle();
    ASSERT_FALSE(model().head().number);
    EXPECT_EQ(island->pageHeight(), 200);
    EXPECT_EQ(island->targetSize(), QSizeF(440, 42 + 40 + 56 + 200 + 20));
    const QRect rect = islandRect();
    EXPECT_EQ(rect.left(), 20);
    const QImage image = pixels();
    // Open at the notch the top corners stay square and the bottom ones round off at 24, over
    // the faint shadow.
    EXPECT_EQ(alphaAt(image, rect.topLeft()), 255);
    EXPECT_LT(alphaAt(image, rect.bottomLeft()), 100);
    EXPECT_TRUE(near(at(image, rect.left() + 2, rect.center().y()), Qt::black));
    EXPECT_EQ(alphaAt(image, {rect.center().x(), rect.bottom() + 40}), 0);

    // The running pill is on: white behind black words; the others white at 0.74 on the wash.
    const TabGroup* group = island->openPanel()->tabs()->group();
    ASSERT_EQ(group->selected(), 1);
    const QRectF pill =
        group->currentLayout().pill(1).translated(group->mapTo(island.get(), QPoint()));
    EXPECT_TRUE(near(at(image, int(pill.left()) + 4, int(pill.center().y())), Qt::white));
}

TEST_F(IslandTest, AHeadWithANumberReservesItsHeightAndDrawsItOrange) {
    place(true);
    make();
    model().rows.set(safeRows(12'400'000'000));
    model().tab.set(AppModel::Tab::disk);
    model().isOpen.set(true);
    settle();
    const AppModel::Head head = model().head();
    ASSERT_TRUE(head.number);
    EXPECT_FALSE(head.isTrial);
    const qreal page = island->pageHeight();
    EXPECT_EQ(island->targetSize(), QSizeF(440, 42 + 40 + 152 + page + 20));
    // Pages are offered 96 less height than under a plain header.
    EXPECT_EQ(IslandMetrics::pageRoom(820, true, 32, true),
              IslandMetrics::pageRoom(820, true, 32, false) - 96);

    HeadView* view = island->openPanel()->head();
    const QRect numberLine = layoutHead(head, view->width())
                                 .numberLine.translated(view->mapTo(island.get(), QPoint()))
                                 .toAlignedRect();
    EXPECT_TRUE(anywhere(pixels(), numberLine, Brand::orange(), 8));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    EXPECT_EQ(face->role(), QAccessible::Heading);
    EXPECT_EQ(face->text(QAccessible::Name), head.sentence());
}

// A page with a link: the pages' lilac shows inside the island.
class LinkPage : public IslandPage {
public:
    LinkPage() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 10, 20, 10);
        column->addWidget(new LinkButton("Open Settings", std::nullopt, Font::section(), {}));
    }
};

TEST_F(IslandTest, PagesPlugInAndKeepTheirColours) {
    place(true);
    pages.set(PageKind::disk, [] { return new LinkPage; });
    make();
    model().isOpen.set(true);
    settle();
    PageArea* area = island->openPanel()->pages();
    ASSERT_NE(dynamic_cast<LinkPage*>(area->current()), nullptr);
    EXPECT_EQ(island->pageHeight(), area->current()->sizeHint().height());
    const QRect page = area->geometry().translated(island->openPanel()->pos());
    EXPECT_TRUE(anywhere(pixels(), page, Brand::lilac(), 10));
}

// A page whose height the test changes.
class GrowingPage : public IslandPage {
public:
    QSize sizeHint() const override { return {0, height}; }
    void grow(int to) {
        height = to;
        updateGeometry();
    }
    int height = 120;
};

TEST_F(IslandTest, ThePageHeightFollowsThePage) {
    place(true);
    GrowingPage* page = nullptr;
    pages.set(PageKind::disk, [&page] { return page = new GrowingPage; });
    make();
    model().isOpen.set(true);
    settle();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(island->pageHeight(), 120);
    page->grow(260);
    settle();
    EXPECT_EQ(island->pageHeight(), 260);
    EXPECT_EQ(island->targetSize().height(), 42 + 40 + 56 + 260 + 20);
    // Half a point is no change.
    page->grow(260);
    settle();
    EXPECT_EQ(island->pageHeight(), 260);
}

// A page with a layout whose rows the test adds: its height changes inside the island's scroll.
class RowsPage : public QWidget {
public:
    RowsPage() : column(new QVBoxLayout(this)) {
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        add();
    }
    void add() {
        auto* row = new QWidget;
        row->setFixedHeight(40);
        column->addWidget(row);
    }
    QVBoxLayout* column;
};

TEST_F(IslandTest, AScrolledPageReportsItsNewHeight) {
    place(true);
    RowsPage* page = nullptr;
    pages.set(PageKind::settings, [&page] { return page = new RowsPage; });
    make();
    model().tab.set(AppModel::Tab::settings);
    model().isOpen.set(true);
    settle();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(island->pageHeight(), 40);
    page->add();
    page->add();
    settle();
    EXPECT_EQ(island->pageHeight(), 120);
    // Taller than the room: it scrolls, taking the room less its insets.
    for (int i = 0; i < 30; ++i) page->add();
    settle();
    const qreal room = IslandMetrics::pageRoom(820, true, 32, model().head().number.has_value());
    EXPECT_EQ(island->pageHeight(), room - 8);
}

TEST_F(IslandTest, UnderTheStatusItemTheOpenPanelHasNoTopRow) {
    place(false, {190, 32}, 800, 40);
    pages.set(PageKind::disk, [] { return new PlaceholderPage(200); });
    make();
    model().isOpen.set(true);
    settle();
    EXPECT_EQ(island->targetSize(), QSizeF(440, 14 + 40 + 56 + 200 + 20));
    // Open, it is not shifted; every corner is round and the outline shows.
    const QRect rect = islandRect();
    EXPECT_EQ(rect.left(), 20);
    EXPECT_EQ(alphaAt(pixels(), rect.topLeft()), 0);
    // The empty top row has 20 below it; the page keeps the 200 the island was sized for.
    EXPECT_EQ(island->openPanel()->tabs()->geometry().top(), 20);
    EXPECT_EQ(island->openPanel()->currentLayout().page, QRectF(0, 20 + 40 + 56, 440, 200));
}

TEST_F(IslandTest, AScrolledPageDrawsPastItsRoomAboveAndBelow) {
    place(true);
    pages.set(PageKind::settings, [] { return new WhiteBlock(2000); });
    make();
    model().tab.set(AppModel::Tab::settings);
    model().isOpen.set(true);
    settle();
    auto* page = dynamic_cast<ScrolledPage*>(island->openPanel()->pages()->current());
    ASSERT_NE(page, nullptr);
    page->scroll()->area()->verticalScrollBar()->setValue(200);  // content above and below
    settle();
    const QRect room =
        island->openPanel()->currentLayout().page.translated(island->openPanel()->pos()).toRect();
    const QImage image = pixels();
    const int x = room.center().x();
    // The scroll reaches 4 beyond its room: content shows just above it, and the last of the
    // bottom fade just below it.
    EXPECT_TRUE(near(at(image, x, room.top() - 3), Qt::white));
    EXPECT_TRUE(near(at(image, x, room.top() - 5), Qt::black));
    EXPECT_GT(at(image, x, room.bottom() + 2).red(), 10);
    EXPECT_TRUE(near(at(image, x, room.bottom() + 5), Qt::black));
}

TEST_F(IslandTest, WhatIsLeavingTakesNoClicks) {
    place(true);
    make();
    DesktopSettings::shared().setReduceMotion(false);  // the parts fade in and out
    const QPoint onIsland = islandRect().center();
    const auto takes = [&](QWidget* part) {
        QWidget* hit = island->childAt(onIsland);
        return hit && (hit == part || part->isAncestorOf(hit)) &&
               !part->testAttribute(Qt::WA_TransparentForMouseEvents);
    };
    model().isOpen.set(true);
    settle();
    EXPECT_TRUE(island->closedIsland()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(takes(island->openPanel()));
    // Closing, the panel fades out over the closed island, which takes the clicks from the start.
    model().isOpen.set(false);
    settle();
    EXPECT_TRUE(island->openPanel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(takes(island->closedIsland()));
}

// A tall panel closing fast, hovered as it arrives: the hover's livelier spring takes over the
// motion mid-flight, and the island still covers the closed island's place at every frame.
TEST_F(IslandTest, ClosingNeverShrinksBelowTheClosedIsland) {
    place(true);
    pages.set(PageKind::settings, [] { return new PlaceholderPage(640); });
    make();
    model().tab.set(AppModel::Tab::settings);
    model().isOpen.set(true);
    settle();
    ASSERT_GT(island->targetSize().height(), 700);
    DesktopSettings::shared().setReduceMotion(false);
    const QRectF closed(QPointF((480 - 274) / 2.0, 0), QSizeF(274, 32));
    std::vector<QRectF> frames;
    QObject::connect(island.get(), &IslandView::outlineChanged, island.get(),
                     [&] { frames.push_back(island->currentFrame().rect); });

    model().animate({0.32, 0.86}, [&] { model().isOpen.set(false); });
    QTest::qWait(120);
    island->closedIsland()->onHover(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return island->targetSize() == QSizeF(282, 32); }));
    QTest::qWait(600);
    ASSERT_GT(frames.size(), 10u);
    for (const QRectF& frame : frames)
        EXPECT_TRUE(frame.contains(closed)) << frame.width() << " x " << frame.height();
    EXPECT_EQ(frames.back(), QRectF(QPointF((480 - 282) / 2.0, 0), QSizeF(282, 32)));
}

TEST_F(IslandTest, TabsAndTheGear) {
    place(true);
    make();
    model().isOpen.set(true);
    settle();
    Tabs* tabs = island->openPanel()->tabs();
    const bool usage = model().showsUsage();
    EXPECT_EQ(tabs->group()->items().size(), usage ? 3u : 2u);
    EXPECT_TRUE(tabs->gear()->isPresent());
    EXPECT_FALSE(tabs->gear()->isOn());

    // A click on a pill moves to its tab.
    const QPointF running = tabs->group()->currentLayout().pill(1).center();
    QTest::mouseClick(tabs->group(), Qt::LeftButton, {}, running.toPoint());
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::running);
    EXPECT_EQ(island->openPanel()->pages()->id(), QStringLiteral("tab-1"));
    EXPECT_EQ(tabs->group()->selected(), 1);

    // The gear goes to Settings and back.
    QTest::mouseClick(tabs->gear(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::settings);
    EXPECT_TRUE(tabs->gear()->isOn());
    EXPECT_FALSE(tabs->group()->selected());
    QAccessibleInterface* gear = QAccessible::queryAccessibleInterface(tabs->gear());
    EXPECT_EQ(gear->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_TRUE(gear->state().selected);
    EXPECT_TRUE(near(at(pixels(), tabs->gear()->mapTo(island.get(), QPoint(4, 20)).x(),
                        tabs->gear()->mapTo(island.get(), QPoint(4, 20)).y()),
                     Qt::white));
    QTest::mouseClick(tabs->gear(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::running);

    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(tabs->group());
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Tabs"));
    ASSERT_EQ(group->childCount(), int(tabs->group()->items().size()));
    EXPECT_EQ(group->child(0)->text(QAccessible::Name), QStringLiteral("Disk"));
    // The tooltip draws the key symbols; a voice reads their names.
    EXPECT_EQ(tabs->group()->accessibleChild(0).tip, QStringLiteral("Disk Control+1"));
    EXPECT_EQ(group->child(0)->text(QAccessible::Description), QStringLiteral("Disk Control+1"));
    EXPECT_TRUE(group->child(1)->state().selected);
}

// The pills take the keyboard on the tab that is on, Left and Right pick the next; a page change
// with the keyboard in the page that goes, or on the tabs, takes it to the new page's tab (the
// gear for Settings), so that a reader says where the user is.
TEST_F(IslandTest, TheTabsTakeTheKeyboardAndANewPageIsToldByItsTab) {
    pages.set(PageKind::disk, [] { return new QPushButton(QStringLiteral("A row")); });
    place(true);
    make();
    model().isOpen.set(true);
    settle();
    island->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(island.get()));
    Tabs* tabs = island->openPanel()->tabs();
    TabGroup* group = tabs->group();
    EXPECT_EQ(group->focusPolicy(), Qt::TabFocus);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(group);

    auto* row = island->openPanel()->pages()->current()->findChild<QPushButton*>();
    ASSERT_TRUE(row);
    row->setFocus(Qt::TabFocusReason);
    model().go(AppModel::Tab::running);  // Ctrl+2
    settle();
    EXPECT_TRUE(group->hasFocus());
    EXPECT_TRUE(read->child(1)->state().focused);
    EXPECT_TRUE(read->child(1)->state().selected);
    EXPECT_FALSE(read->child(0)->state().focused);

    QTest::keyClick(group, Qt::Key_Left);
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::disk);
    EXPECT_TRUE(read->child(0)->state().focused);
    QTest::keyClick(group, Qt::Key_Left);  // the first stays
    settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::disk);

    // Settings has no pill: the gear has the keyboard there, and the pills take none.
    model().go(AppModel::Tab::settings);  // Ctrl+comma
    settle();
    EXPECT_TRUE(tabs->gear()->hasFocus());
    EXPECT_EQ(group->focusPolicy(), Qt::NoFocus);
    model().go(AppModel::Tab::disk);
    settle();
    EXPECT_TRUE(group->hasFocus());
    // Elsewhere the keyboard stays where it is.
    tabs->gear()->setFocus(Qt::TabFocusReason);
    island->openPanel()->head()->setFocus(Qt::OtherFocusReason);
    model().go(AppModel::Tab::running);
    settle();
    EXPECT_FALSE(group->hasFocus());
}

TEST_F(IslandTest, SetupShowsTheStepsAndNoGear) {
    harness.defaults->setBoolean("didSetup", false);
    harness.defaults->setInteger("setupStep", 1);
    place(true);
    make();
    model().isOpen.set(true);
    settle();
    Tabs* tabs = island->openPanel()->tabs();
    ASSERT_EQ(tabs->group()->items().size(), 2u);
    EXPECT_EQ(tabs->group()->items()[0].title, QStringLiteral("1  Where"));
    EXPECT_EQ(tabs->group()->items()[1].title, QStringLiteral("2  Watch"));
    EXPECT_EQ(tabs->group()->selected(), 1);
    EXPECT_FALSE(tabs->gear()->isPresent());
    EXPECT_EQ(tabs->group()->width(), 400);
    EXPECT_EQ(island->openPanel()->pages()->id(), QStringLiteral("step-1"));

    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(tabs->group());
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Step 2 of 2: Watch"));
    EXPECT_EQ(group->childCount(), 0);
    // The pills take no clicks.
    QTest::mouseClick(tabs->group(), Qt::LeftButton, {},
                      tabs->group()->currentLayout().pill(0).center().toPoint());
    settle();
    EXPECT_EQ(model().step(), 1);
    EXPECT_TRUE(model().isSetup());
}

TEST(TabItems, UsageOnlyWhenOffered) {
    const auto titles = [](bool setup, bool usage) {
        QStringList list;
        for (const TabItem& item : tabItems(setup, usage)) list << item.title + "|" + item.key;
        return list.join(", ");
    };
    EXPECT_EQ(titles(false, false), "Disk|⌃1, Running|⌃2");
    EXPECT_EQ(titles(false, true), "Disk|⌃1, Running|⌃2, Usage|⌃3");
    EXPECT_EQ(titles(true, true), "1  Where|, 2  Watch|");
}

TEST(PageSlide, DirectionAndFade) {
    struct Case {
        bool goesRight;
        bool fadeOnly;
        qreal in, out;
    };
    // At the start of the move (progress 0) and half way.
    for (const Case c : {Case{true, false, 90, 0}, {false, false, -90, 0}, {true, true, 0, 0}}) {
        EXPECT_EQ(PageSlide::incoming(0, c.goesRight, c.fadeOnly), c.in);
        EXPECT_EQ(PageSlide::outgoing(0, c.goesRight, c.fadeOnly), c.out);
        EXPECT_EQ(PageSlide::incoming(1, c.goesRight, c.fadeOnly), 0);
    }
    EXPECT_EQ(PageSlide::outgoing(0.5, true, false), -45);
    EXPECT_EQ(PageSlide::outgoing(0.5, false, false), 45);
    EXPECT_EQ(PageSlide::outgoing(1, true, true), 0);
}

TEST_F(IslandTest, ANewPageSlidesInFromTheSideItLiesOn) {
    DesktopSettings::shared().setReduceMotion(false);
    IslandPages slidePages;
    PageArea area(slidePages);
    area.resize(440, 300);
    area.present("tab-0", PageKind::disk, true, std::nullopt);
    QPointer<IslandPage> disk = area.current();
    area.present("tab-1", PageKind::running, true, Spring{0.35, 1.0});
    // Just begun: the new page lies 90 to the right, the old one has not moved yet.
    EXPECT_EQ(area.current()->x(), 90);
    EXPECT_EQ(area.leaving(), disk.data());
    EXPECT_EQ(disk->x(), 0);
    // On its way: the old page leaves to the left as the new one comes in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return disk && disk->x() < 0; }, 3000));
    EXPECT_LT(area.current()->x(), 90);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disk; }, 3000));  // gone once in place
    EXPECT_EQ(area.current()->x(), 0);

    // Back to Disk: from the left.
    area.present("tab-0", PageKind::disk, false, Spring{0.35, 1.0});
    EXPECT_EQ(area.current()->x(), -90);
    // The same id keeps its page.
    IslandPage* same = area.current();
    area.present("tab-0", PageKind::disk, false, Spring{0.35, 1.0});
    EXPECT_EQ(area.current(), same);

    // With reduced motion pages only cross-fade.
    DesktopSettings::shared().setReduceMotion(true);
    area.present("tab-3", PageKind::settings, true, Spring{0.35, 1.0});
    EXPECT_EQ(area.current()->x(), 0);
}

TEST(HeadView, TrialNumbersAreWhiteAndTheTipIsTheNumbers) {
    DesktopSettings::shared().setReduceMotion(true);
    HeadView view;
    view.resize(440, 152);
    AppModel::Head head{QStringLiteral("You free"),
                        QStringLiteral("free once the Trash is emptied"),
                        QStringLiteral("12.4"),
                        QStringLiteral("GB"),
                        true,
                        std::nullopt};
    view.setHead(head);
    const HeadLayout layout = layoutHead(head, 440);
    EXPECT_EQ(layout.height, 152);
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    view.render(&image);
    EXPECT_TRUE(anywhere(image, layout.numberLine.toAlignedRect(), Qt::white, 8));
    EXPECT_FALSE(anywhere(image, layout.numberLine.toAlignedRect(), Brand::orange(), 30));

    head.isTrial = false;
    view.setHead(head);
    image.fill(Qt::black);
    view.render(&image);
    EXPECT_TRUE(anywhere(image, layout.numberLine.toAlignedRect(), Brand::orange(), 8));
    DesktopSettings::shared().setReduceMotion(false);
}

// The vertical extent of a placed text's glyphs.
std::pair<qreal, qreal> inkOf(const PlacedText& part) {
    const QRectF ink = QFontMetricsF(part.text.font).tightBoundingRect(part.text.text);
    return {part.baseline.y() + ink.top(), part.baseline.y() + ink.bottom()};
}

TEST(HeadLayout, BothPartsStayWholeOnOneLineOrTwo) {
    const AppModel::Head plain{QStringLiteral("Watching nothing"),
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               false,
                               std::nullopt};
    HeadLayout layout = layoutHead(plain, 440);
    EXPECT_EQ(layout.height, 56);
    EXPECT_FALSE(layout.right);
    EXPECT_EQ(layout.lines, 1);
    EXPECT_EQ(layout.left->text.font.pixelSize(), 17);
    EXPECT_EQ(layout.left->baseline.x(), 20);

    struct Case {
        QString left, right;
        std::optional<QString> number;
    };
    // The heads that cut their right part when the left kept its width first.
    const Case cases[] = {
        {QStringLiteral("Claude week lasts until Friday"), QStringLiteral("if you go 97% slower"), QStringLiteral("11:05")},
        {QStringLiteral("Claude Opus week lasts until Sunday"), QStringLiteral("if you go 97% faster"), QStringLiteral("11:05")},
        {QStringLiteral("Claude week runs out Saturday at"), QStringLiteral("in 1d 23h"), QStringLiteral("11:05")},
        {QStringLiteral("Claude Sonnet week runs out Wednesday at"), QStringLiteral("in 6d 23h"), QStringLiteral("11:05")},
        {QStringLiteral("Which tools to watch"), QStringLiteral("neither found on this computer, nor anywhere else"),
         QStringLiteral("11:05")},
        {QStringLiteral("Looking for what can go"), QStringLiteral("1,234.5 GB free · full by 28 September"),
         std::nullopt},
    };
    bool sawTwoLines = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left.toStdString() + " / " + c.right.toStdString());
        layout = layoutHead({c.left, c.right, c.number, QStringLiteral("PM"), false, std::nullopt}, 440);
        ASSERT_TRUE(layout.left && layout.right);
        EXPECT_EQ(layout.left->text.text, c.left) << "never cut";
        EXPECT_EQ(layout.right->text.text, c.right) << "never cut";
        EXPECT_GE(layout.left->text.font.pixelSize(), 13) << "shrunk at most to 0.75";
        EXPECT_GE(layout.right->text.font.pixelSize(), 11);
        EXPECT_NEAR(layout.right->baseline.x() + layout.right->width, 420, 0.01) << "on the right";
        EXPECT_LE(layout.left->baseline.x() + layout.left->width, 420);
        const auto [leftTop, leftBottom] = inkOf(*layout.left);
        const auto [rightTop, rightBottom] = inkOf(*layout.right);
        EXPECT_GE(leftTop, 0);
        if (layout.lines == 1) {
            EXPECT_EQ(layout.left->baseline.y(), layout.right->baseline.y());
            EXPECT_GE(layout.right->baseline.x() - (layout.left->baseline.x() + layout.left->width), 24);
        } else {
            sawTwoLines = true;
            EXPECT_EQ(layout.lines, 2);
            EXPECT_EQ(layout.left->text.font.pixelSize(), 17) << "a line of its own at full size";
            EXPECT_LT(leftBottom, rightTop) << "the second line under the first";
        }
        if (!c.number) {
            EXPECT_LE(rightBottom, layout.height);
            continue;
        }
        // The number stays clear of the title lines and inside the header.
        const auto [numberTop, numberBottom] = inkOf(*layout.number);
        EXPECT_LT(std::max(leftBottom, rightBottom), numberTop);
        EXPECT_LE(numberBottom, layout.height);
        EXPECT_EQ(layout.number->baseline.y(), layout.unit->baseline.y());
        EXPECT_NEAR(layout.unit->baseline.x(), 20 + layout.number->width + 10, 0.01);
        EXPECT_EQ(layout.numberLine.top(), layout.lines == 1 ? 41 : 53);
        EXPECT_EQ(layout.numberLine.height(), 108);
    }
    EXPECT_TRUE(sawTwoLines);
}

// Every setup head fits the island's width with both parts whole and at their full size.
TEST(HeadLayout, TheSetupHeadsFitWhole) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    model.isSetup.set(true);
    using corvale::Tool;
    using corvale::ToolPresence;
    const std::map<Tool, ToolPresence> found[] = {
        {},
        {{Tool::claude, ToolPresence::missing}, {Tool::codex, ToolPresence::missing}},
        {{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::found}},
        {{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::missing}},
        {{Tool::claude, ToolPresence::missing}, {Tool::codex, ToolPresence::found}},
    };
    std::vector<AppModel::Head> heads{model.head()};
    model.step.set(1);
    for (const auto& presence : found) {
        model.presence.set(presence);
        heads.push_back(model.head());
    }
    for (const AppModel::Head& head : heads) {
        SCOPED_TRACE(head.left.toStdString() + " / " + head.right.value_or(QString()).toStdString());
        const HeadLayout layout = layoutHead(head, 440);
        ASSERT_TRUE(layout.left && layout.right);
        EXPECT_EQ(layout.left->text.text, head.left);
        EXPECT_EQ(layout.left->text.font.pixelSize(), 17);
        EXPECT_EQ(layout.right->text.text, *head.right);
        EXPECT_EQ(layout.right->text.font.pixelSize(), 15);
    }
}

}  // namespace
}  // namespace brindlecap::testing_look
