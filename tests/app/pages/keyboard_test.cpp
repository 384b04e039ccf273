// Every page and both setup steps with the keyboard alone: the Tab key stops only at controls that
// act, each drawn with the focus mark while it has the focus (its pixels differ from the
// unfocused control's), and Space acts on it (the arrow keys, on a limit's handle); a segmented
// choice moves with the arrow keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "kit/fakes.h"
#include "look/island_page.h"
#include "kit/records.h"
#include "look/anchor.h"
#include "look/brand.h"
#include "look/desktop_settings.h"
#include "look/focus_mark.h"
#include "look/segments.h"
#include "model/wording.h"
#include "page_kit.h"
#include "pages/disk_view.h"
#include "pages/limit_row.h"
#include "pages/list_pages.h"
#include "pages/prefs_view.h"
#include "pages/running_view.h"
#include "pages/setup_view.h"
#include "pages/usage_view.h"
#include "usage_kit.h"

using namespace brindlecap;

namespace {

constexpr std::int64_t MB = 1'000'000;

// A page to try: the model it shows, the page, and the stops the Tab key makes on it, top to
// bottom (each a control's kind and its text).
struct Scene {
    const char* name;
    std::function<void(testkit::Harness&)> fill;
    std::function<QWidget*(testkit::Harness&)> make;
    std::vector<QString> stops;
};
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

// The page in a window as the island shows it: the page 440 wide, under a control that comes
// first for the keyboard (the island's tab bar), at its height, with its overreach.
class IslandWindow {
public:
    explicit IslandWindow(QWidget* page) : page_(page) {
        lead_.setParent(&frame_);
        lead_.setFocusPolicy(Qt::TabFocus);
        lead_.setGeometry(0, 0, 1, 1);
        page->setParent(&frame_);
        frame_.resize(440, 900);
        frame_.show();
        frame_.activateWindow();
        (void)QTest::qWaitForWindowActive(&frame_);  // keyboard focus needs an active window
        pagekit::flush();
        const auto* island = qobject_cast<IslandPage*>(page);
        const int reach = island ? island->overreach() : 0;
        page->setGeometry(0, 8 - reach, 440, page->heightForWidth(440) + 2 * reach);
        pagekit::flush();
    }
    QWidget& frame() { return frame_; }
    QWidget& lead() { return lead_; }

private:
    QWidget frame_;
    QWidget lead_;
    QPointer<QWidget> page_;
};

// The page in its window, on a model of its own.
struct Shown {
    explicit Shown(const Scene& scene) {
        scene.fill(harness);
        harness.settle();
        page = scene.make(harness);
        window = std::make_unique<IslandWindow>(page);
        harness.settle();
        pagekit::flush();
    }
    testkit::Harness harness;
    QWidget* page = nullptr;  // owned by the window
    std::unique_ptr<IslandWindow> window;
};

// The Tab key's stops on the page, in order, from the control before it round to that control.
std::vector<QWidget*> tabStops(IslandWindow& window) {
    window.lead().setFocus(Qt::TabFocusReason);
    pagekit::flush();
    std::vector<QWidget*> stops;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pagekit::flush();
        QWidget* now = QApplication::focusWidget();
        if (!now || now == &window.lead()) break;
        stops.push_back(now);
    }
    return stops;
}

QString describe(QWidget* widget) {
    QString kind = QString::fromLatin1(widget->metaObject()->className());
    kind.remove("brindlecap::");
    const auto* button = qobject_cast<QAbstractButton*>(widget);
    return button && !button->text().isEmpty() ? kind + " " + button->text() : kind;
}

bool isLilac(QRgb pixel) {
    const QColor lilac = Brand::lilac(), seen(pixel);
    return std::abs(seen.red() - lilac.red()) <= 8 && std::abs(seen.green() - lilac.green()) <= 8 &&
           std::abs(seen.blue() - lilac.blue()) <= 8;
}

// Whether the focus mark shows around the focused control: the window's pixels around its outline
// differ from those with the window holding the focus itself, and the ring's lilac is among them.
::testing::AssertionResult marked(IslandWindow& window, QWidget* stop) {
    const auto* focusable = dynamic_cast<Focusable*>(stop);
    if (!focusable) return ::testing::AssertionFailure() << "not a control that shows the mark";
    const qreal reach = FocusMarkStyle::reach;
    const QRect band = focusable->focusOutline()
                           .rect.translated(stop->mapTo(&window.frame(), QPoint()))
                           .adjusted(-reach, -reach, reach, reach)
                           .toAlignedRect();
    const auto shot = [&] { return window.frame().grab().toImage().copy(band); };
    stop->setFocus(Qt::TabFocusReason);
    pagekit::flush();
    const QImage on = shot();
    window.lead().setFocus(Qt::TabFocusReason);
    pagekit::flush();
    const QImage off = shot();
    stop->setFocus(Qt::TabFocusReason);
    pagekit::flush();
    if (on == off) return ::testing::AssertionFailure() << "drawn the same with and without focus";
    int lilac = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x)
            if (isLilac(on.pixel(x, y)) && !isLilac(off.pixel(x, y))) ++lilac;
    if (lilac < band.width()) return ::testing::AssertionFailure() << "no lilac ring: " << lilac;
    return ::testing::AssertionSuccess();
}

// Space acts on the focused control; on a limit's handle, the arrow keys do.
void acts(Shown& shown, QWidget* stop) {
    if (auto* segments = qobject_cast<Segments*>(stop)) {
        QSignalSpy selected(segments, &Segments::selected);
        QTest::keyClick(stop, Qt::Key_Space);
        EXPECT_EQ(selected.count(), 1);
        const int from = segments->selection();
        const int last = int(segments->titles().size()) - 1;
        QTest::keyClick(stop, from < last ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_EQ(segments->selection(), from < last ? from + 1 : from - 1);
        QTest::keyClick(stop, from < last ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_EQ(segments->selection(), from);
        return;
    }
    if (qobject_cast<LimitRow*>(stop)) {
        EXPECT_FALSE(shown.harness.model().trial());
        QTest::keyClick(stop, Qt::Key_Right);
        EXPECT_TRUE(shown.harness.model().trial());
        return;
    }
    auto* button = qobject_cast<QAbstractButton*>(stop);
    ASSERT_TRUE(button) << "a stop that is no control";
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
}

class Keyboard : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        Wording::useLocale("en_US", "America/New_York");
        DesktopSettings::shared().setReduceMotion(true);
    }
    void TearDown() override { DesktopSettings::shared().setReduceMotion(false); }
};

TEST_P(Keyboard, EveryStopShowsTheMarkAndActs) {
    std::vector<QString> names;
    {
        Shown shown(GetParam());
        for (QWidget* stop : tabStops(*shown.window)) {
            names.push_back(describe(stop));
            SCOPED_TRACE(names.back().toStdString());
            EXPECT_TRUE(marked(*shown.window, stop));
        }
    }
    EXPECT_EQ(names, GetParam().stops);
    // Each stop on a page of its own: what one does changes what the next would find.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        Shown shown(GetParam());
        const std::vector<QWidget*> stops = tabStops(*shown.window);
        ASSERT_GT(stops.size(), i);
        ASSERT_EQ(describe(stops[i]), names[i]);
        stops[i]->setFocus(Qt::TabFocusReason);
        acts(shown, stops[i]);
    }
}

std::vector<Scene> scenes() {
    using namespace usagetest;
    return {
        {"Disk",
         [](testkit::Harness& h) {
             AppModel& model = h.model();
             model.lastScan.set(model.currentDate());
             model.results.set(pictureLeftovers());
             model.expanded.set({"safe-buildFolders"});
             model.selected.set({"buildFolders:shop"});
         },
         [](testkit::Harness& h) -> QWidget* { return new DiskView(h.model()); },
         {"LinkButton Select all", "DiskLineButton", "ChevronButton Items in Build folders",
          "DiskLineButton", "DiskLineButton", "DiskLineButton", "DiskLineButton", "DiskLineButton",
          "DiskLineButton", "DiskLineButton", "ChevronButton Items in Worktrees", "DiskLineButton",
          "FooterButton Delete 2.7 GB"}},
        {"Running",
         [](testkit::Harness& h) {
             using Group = corvale::RunningItem::Group;
             using Kind = corvale::RunningItem::Kind;
             AppModel& model = h.model();
             model.lastRunningLook.set(model.currentDate());
             model.running.set({testkit::runningItem("vite", 200 * MB),
                                testkit::runningItem("pg", 90 * MB, {}, {}, Kind::container,
                                                     Group::check)});
             model.runningSelected.set({"vite"});
         },
         [](testkit::Harness& h) -> QWidget* { return new RunningView(h.model()); },
         {"LinkButton Select none", "RunningLineButton", "RunningLineButton",
          "FooterButton Stop 1"}},
        {"Usage",
         [](testkit::Harness& h) {
             h.clock->setNow(monday1420);
             AppModel& model = h.model();
             model.now.set(monday1420);
             model.hasAskedLimits.set(true);
             // Claude's five hours run out before their reset: its handle takes the keys. The
             // weekly window is the strip.
             model.forecasts.set({forecast(Tool::claude, Window::fiveHours, 60, monday1420 + 4 * hour,
                                           20),
                                  forecast(Tool::claude, Window::week, 30, monday1420 + 3 * day,
                                           0.5)});
         },
         [](testkit::Harness& h) -> QWidget* { return new UsageView(h.model()); },
         {"LimitRow", "Strip"}},
        {"Settings",
         [](testkit::Harness& h) {
             AppModel& model = h.model();
             model.chosenFolders.set(std::vector<std::string>{"/nonexistent/home/code"});
             model.presence.set({{corvale::Tool::claude, corvale::ToolPresence::found},
                                 {corvale::Tool::codex, corvale::ToolPresence::missing}});
         },
         [](testkit::Harness& h) -> QWidget* {
             return new PrefsView(
                 h.model(), [] { return PlaceFacts{false, true}; }, [] {});
         },
         // The folder's "Remove" before "Add folder…" under it, as the screen shows them.
         {"SmallButton Remove", "LinkButton Add folder…", "LilacSwitch Heads-up about cleaning up",
          "LilacSwitch Claude Code", "LinkButton Locate…", "LilacSwitch Codex", "Segments",
          "Segments", "PlacePicker", "SmallButton ⌃⌥N", "LilacSwitch Open at login",
          "SmallButton Quit"}},
        {"SetupWhere",
         [](testkit::Harness& h) {
             h.installer->installed = false;  // with the move row
             h.model().isSetup.set(true);
         },
         [](testkit::Harness& h) -> QWidget* {
             static Anchor anchor;
             return new SetupView(h.model(), anchor, [] { return PlaceFacts{false, true}; });
         },
         {"SmallButton Install", "PlacePicker", "SmallButton ⌃⌥N", "LilacSwitch Open at login",
          "MainButton Finish now", "MainButton Continue"}},
        {"SetupWatch",
         [](testkit::Harness& h) {
             h.model().isSetup.set(true);
             h.model().step.set(1);
         },
         [](testkit::Harness& h) -> QWidget* {
             static Anchor anchor;
             return new SetupView(h.model(), anchor, [] { return PlaceFacts{false, true}; });
         },
         {"LilacSwitch Claude Code", "LilacSwitch Codex", "MainButton Back", "MainButton Done"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Pages, Keyboard, ::testing::ValuesIn(scenes()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
