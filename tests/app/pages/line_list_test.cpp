// The list that keeps its widgets by id, and pixel probes of a line and a warning drawn on the
// black island.
#include "pages/line_list.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>
#include <QtTest/QTest>

#include "../look/look_kit.h"
#include "look/brand.h"
#include "pages/disk_line.h"
#include "pages/footer.h"

using namespace brindlecap;
using namespace brindlecap::testing_look;

namespace {

class Block : public QWidget {
public:
    explicit Block(int height) : height_(height) {}
    QSize sizeHint() const override { return {100, height_}; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }

private:
    int height_;
};

TEST(LineList, KeepsWidgetsByIdPlacesThemAndDropsTheRest) {
    LineList list;
    list.resize(440, 300);
    list.add("head", new Block(28));
    list.add("a", new Block(32));
    list.add("b", new Block(32));
    list.arrange({{"head", 0, 0, false}, {"a"}, {"b", 24}});
    QPointer<QWidget> a = list.find("a"), b = list.find("b");
    EXPECT_EQ(a->geometry(), QRect(20, 32, 400, 32));
    EXPECT_EQ(b->geometry(), QRect(44, 68, 376, 32));
    EXPECT_EQ(list.heightForWidth(440), 100);
    const LineFrames frames = list.frames();
    ASSERT_EQ(frames.size(), 2u) << "heads take no part in the sweep";
    EXPECT_EQ(frames[0].first, "a");

    list.arrange({{"b"}, {"a"}});  // reordered, the head gone
    EXPECT_EQ(list.find("a"), a.data());
    EXPECT_EQ(b->geometry().top(), 0);
    EXPECT_EQ(a->geometry().top(), 36);
    EXPECT_EQ(list.find("head"), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(list.findChildren<Block*>().size(), 2);
}

class LinePixels : public LookTest {};

// A line that goes is out of the list at once and fades where it was; one that comes back under
// its id meanwhile is a new widget, and both fades end in a clean list. Reduced motion: no fade.
TEST_F(LinePixels, ALineThatGoesFadesOutAndAReturnIsANewLine) {
    Island island(QSize(440, 120));
    auto* list = new LineList(&island);
    list->setGeometry(island.rect());
    list->add("a", new Block(32));
    list->add("b", new Block(32));
    list->arrange({{"a"}, {"b"}});
    island.show();
    const QPoint onB(220, 52);
    const auto strays = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int count = 0;
        for (QWidget* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            count += child != list->find("a") && child != list->find("b");
        return count;
    };
    const auto shows = [&](const QColor& color) {
        return near(at(island.pixels(), onB.x(), onB.y()), color);
    };

    QPointer<QWidget> b = list->find("b");
    list->arrange({{"a"}});
    EXPECT_EQ(list->find("b"), nullptr);
    EXPECT_EQ(strays(), 1) << "the line's picture";
    EXPECT_TRUE(b.isNull()) << "the line itself is gone";
    EXPECT_TRUE(shows(Qt::white)) << "the fade starts opaque";
    EXPECT_TRUE(QTest::qWaitFor([&] { return strays() == 0; }, 3000));
    EXPECT_TRUE(shows(Qt::black));

    list->add("b", new Block(32));
    list->arrange({{"a"}, {"b"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->find("b")->graphicsEffect(); }, 3000));
    list->arrange({{"a"}});
    list->add("b", new Block(32));
    list->arrange({{"a"}, {"b"}});  // back while the old one still fades
    QPointer<QWidget> back = list->find("b");
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->geometry(), QRect(20, 36, 400, 32));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return strays() == 0 && !back->graphicsEffect() && shows(Qt::white); }, 3000));
    EXPECT_EQ(list->find("b"), back.data());

    DesktopSettings::shared().setReduceMotion(true);
    list->arrange({{"a"}});
    EXPECT_EQ(strays(), 0);
    EXPECT_TRUE(shows(Qt::black));
}

TEST_F(LinePixels, ATickedRowIsLilacWithItsShareBarAndTick) {
    Island island(QSize(400, 32));
    auto* line = new DiskLine(&island);
    line->setGeometry(0, 0, 400, 32);
    DiskLineState state;
    state.id = "safe-caches";
    state.title = "Caches";
    state.size = "1.2 GB";
    state.mark = TickBox::Mark::on;
    state.share = 0.25;
    state.detail = "Downloaded again when needed.";
    DesktopSettings::shared().setReduceMotion(true);  // no springs: the ticked state at once
    line->setState(state);
    const QImage image = island.pixels();
    // Beyond the share bar: lilac at 0.18; on it: lilac at 0.18 with lilac at 0.16 over it.
    EXPECT_TRUE(near(at(image, 300, 3), overBlack(Brand::lilac(), 0.18)));
    const double bar = 0.16 + 0.18 * (1 - 0.16);
    EXPECT_TRUE(near(at(image, 60, 3), overBlack(Brand::lilac(), bar)));
    // The tick: a filled lilac box just right of the chevron's slot.
    EXPECT_TRUE(anywhere(image, QRect(26, 8, 18, 16), Brand::lilac(), 4));
}

TEST_F(LinePixels, AWarningCarriesTheOrangeMark) {
    Island island(QSize(400, 60));
    auto* hint = new HintLine(&island);
    hint->setGeometry(0, 0, 400, 60);
    hint->setHint("This won't come back on its own: Docker images.", true, true);
    const QImage image = island.pixels();
    EXPECT_TRUE(anywhere(image, QRect(0, 0, 14, 20), Brand::orange(), 8));
    hint->setHint("Tick what can go.", false, true);
    EXPECT_FALSE(anywhere(island.pixels(), QRect(0, 0, 14, 20), Brand::orange(), 8));
}

}  // namespace
