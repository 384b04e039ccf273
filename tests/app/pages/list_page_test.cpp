// The Disk and Running pages after a stop or a removal: the list shrinks under a pointer that did
// not move, or takes the keyboard focus from the lines that go, and the hint keeps the model's
// outcome until the user does something new on the page.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QWheelEvent>
#include <QScrollBar>

#include "corvale/running_stopper.h"
#include "look/fitted_scroll.h"
#include "look/link_button.h"
#include "look/section_head.h"
#include "model/wording.h"
#include "page_kit.h"
#include "pages/disk_view.h"
#include "pages/running_view.h"

using namespace brindlecap;
using corvale::Candidate;
using corvale::Category;
using corvale::RunningItem;
using corvale::Safety;

namespace {

constexpr std::int64_t MB = 1'000'000;
const std::string refusal = corvale::RunningStopper::processKeptRunning;

enum class Page { running, disk };
enum class Press { pointer, keyboard };

struct Case {
    const char* name;
    Page page;
    Press press;
};

// One page of the model with two lines ticked: the first goes, the second refuses and stays. No
// group has a link, so the keyboard's next stop after the main button is a line.
class AfterAnAction : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Wording::useLocale("en_US", "America/New_York");
        if (isRunning()) {
            using Kind = RunningItem::Kind;
            using Group = RunningItem::Group;
            const RunningItem gone =
                testkit::runningItem("gone", 200 * MB, {}, {}, Kind::server, Group::check);
            const RunningItem stays =
                testkit::runningItem("stays", 100 * MB, {}, {}, Kind::server, Group::check);
            harness.running->stopOne = [](const RunningItem& item) {
                return item.id == "stays" ? std::optional(refusal) : std::nullopt;
            };
            harness.running->look = [stays] { return std::vector<RunningItem>{stays}; };
            model().lastRunningLook.set(model().currentDate());
            model().running.set({gone, stays});
            running = new RunningView(model());
            page = running;
        } else {
            harness.disk->cleanOne = [](const Candidate& candidate) {
                return candidate.title() == "stays" ? std::optional(refusal) : std::nullopt;
            };
            const auto review = [](Category category, const char* id, std::int64_t bytes) {
                return std::pair{category, corvale::ScanResult(category, {testkit::candidate(
                                                                             id, bytes, Safety::review,
                                                                             category)})};
            };
            model().lastScan.set(model().currentDate());
            model().results.set({review(Category::buildFolders, "gone", 2'000 * MB),
                                 review(Category::caches, "stays", 500 * MB)});
            disk = new DiskView(model());
            page = disk;
        }
        window = std::make_unique<pagekit::Window>(page);
        ASSERT_TRUE(line("gone") && line("stays"));
    }

    bool isRunning() const { return GetParam().page == Page::running; }
    AppModel& model() { return harness.model(); }
    QWidget* line(const std::string& id) {
        if (isRunning()) return running->itemLine(id);
        return disk->rowLine(id == "gone" ? "review-buildFolders" : "review-caches");
    }
    QString detail(const std::string& id) {
        if (isRunning()) return running->itemLine(id)->state().detail;
        return disk->rowLine("review-caches")->state().detail;
    }
    std::optional<QString> hint() { return isRunning() ? model().runningHint() : model().hint(); }
    QString outcome() {
        const QString stays = Wording::isolated(QStringLiteral("stays"));
        const QString why = QString::fromStdString(refusal);
        if (isRunning()) return "1 stopped, 0.2 GB RAM free again. " + stays + ": " + why;
        return Wording::gigabytes(2'000 * MB) +
               " moved to the Trash. Tick the Trash row to free it for good. " + stays +
               " was kept: " + Wording::isolated(why);
    }
    // Presses the main button with the pointer (left resting on it) or with the keyboard.
    void press() {
        QWidget* button = page->footer()->mainButton();
        if (GetParam().press == Press::pointer) {
            window->move(window->centre(button));
            window->click(window->centre(button));
        } else {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        }
    }
    // Ticks both lines and presses the main button (twice on Disk, which first asks), then lets
    // the work end and the list shrink.
    void tickAndPress() {
        window->click(window->centre(line("gone")));
        window->click(window->centre(line("stays")));
        press();
        if (!isRunning()) {
            ASSERT_TRUE(model().asks());
            harness.run(std::chrono::seconds(1));
            press();
        }
        harness.settle();
        pagekit::flush();
        window->shrinkToPage();
    }

    testkit::Harness harness;
    ListPage* page = nullptr;  // owned by the window
    RunningView* running = nullptr;
    DiskView* disk = nullptr;
    std::unique_ptr<pagekit::Window> window;
};

TEST_P(AfterAnAction, TheOutcomeStaysUntilTheUserDoesSomethingNew) {
    tickAndPress();
    EXPECT_EQ(line("gone"), nullptr);
    EXPECT_EQ(hint(), outcome());
    EXPECT_EQ(page->footer()->hint()->text(), outcome());

    // The pointer leaving the page is no new action; coming over the line that stayed is.
    window->move(window->centre(page->footer()->hint()));
    pagekit::flush();
    EXPECT_EQ(hint(), outcome());
    window->move(window->centre(line("stays")));
    pagekit::flush();
    EXPECT_EQ(hint(), detail("stays"));
}

INSTANTIATE_TEST_SUITE_P(Pages, AfterAnAction,
                         ::testing::Values(Case{"RunningByPointer", Page::running, Press::pointer},
                                           Case{"RunningByKeyboard", Page::running, Press::keyboard},
                                           Case{"DiskByPointer", Page::disk, Press::pointer},
                                           Case{"DiskByKeyboard", Page::disk, Press::keyboard}),
                         [](const auto& info) { return std::string(info.param.name); });

// A group's link and the user's scroll are new actions too: the model's sentence gives way to the
// resting one, unless the model is still at work.
TEST(ListPageHint, TickingAGroupOrScrollingMovesOnFromTheOutcome) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    AppModel& model = harness.model();
    std::vector<RunningItem> many;
    for (int i = 0; i < 12; ++i) many.push_back(testkit::runningItem("s" + std::to_string(i), MB));
    model.lastRunningLook.set(model.currentDate());
    model.running.set(many);
    auto* view = new RunningView(model);
    view->setRoom(180);  // the list scrolls
    pagekit::Window window(view);
    auto* link = qobject_cast<LinkButton*>(view->groupHead(RunningItem::Group::leftRunning)->trailing());
    ASSERT_TRUE(link);
    const QString outcome = QStringLiteral("2 stopped, 2 MB RAM free again.");

    model.runningHint.set(outcome);
    model.stopping.set(AppModel::Progress{0, 1});
    window.click(window.centre(link));
    EXPECT_EQ(model.runningHint(), outcome) << "the stop's own line stays while it runs";
    model.stopping.set(std::nullopt);
    window.click(window.centre(link));
    EXPECT_EQ(model.runningHint(), std::nullopt);
    EXPECT_EQ(model.runningSelected().size(), 12u);

    model.runningHint.set(outcome);
    QWidget* viewport = view->scroll()->area()->viewport();
    const QPointF at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    pagekit::flush();
    EXPECT_GT(view->scroll()->area()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(model.runningHint(), std::nullopt);
}

}  // namespace
