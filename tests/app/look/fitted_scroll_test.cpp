/*
 * Checks the fitting scroll area: fitScroll's pure arithmetic for drawn and layout heights,
 * hasMoreBelow's test of whether the content's end is in sight, the Fitted layout capping its
 * child's height, and FittedScroll drawn on a black Island. The widget tests expect a 4-point
 * inset above and below the content and a fade at the bottom only while more lies below, which
 * goes away once the scroll bar reaches its end.
 */
#include "look/fitted_scroll.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "look_kit.h"

namespace brindlecap {
namespace {

using namespace testing_look;

TEST(FittedScroll, Geometry) {
    struct Case {
        qreal content, max, drawn, layout;
        bool scrolls;
    };
    // Drawn height is content + 8 up to the maximum, layout height is content up to max − 8, and
    // scrolling starts only above max − 8: 292 fits exactly, 293 scrolls with drawn 300 and layout
    // 292, and empty content still draws 8.
    for (const Case c : {Case{100, 300, 108, 100, false},
                         {292, 300, 300, 292, false},
                         {293, 300, 300, 292, true},
                         {600, 300, 300, 292, true},
                         {0, 300, 8, 0, false}}) {
        SCOPED_TRACE(c.content);
        const FittedScrollGeometry g = fitScroll(c.content, c.max);
        EXPECT_EQ(g.drawn, c.drawn);
        EXPECT_EQ(g.layout, c.layout);
        EXPECT_EQ(g.scrolls, c.scrolls);
    }
    // More below while the content's end (short of its 4-point inset) is out of sight.
    EXPECT_TRUE(hasMoreBelow(600, 0, 300));
    // More lies below while offset + viewport − 4 < content: 303 + 300 − 4 = 599 < 600, while 304
    // reaches 600; content 100 in 108 gives 104, so nothing more.
    EXPECT_TRUE(hasMoreBelow(600, 303, 300));
    EXPECT_FALSE(hasMoreBelow(600, 304, 300));
    EXPECT_FALSE(hasMoreBelow(100, 0, 108));
}

// The child gets its own hint height up to the cap, placed at the top even when the layout is
// given 400; sizeHint's width 200 comes from WhiteBlock's hint.
TEST(FittedLayout, ChildIsAsTallAsItWantsUpToTheMaximum) {
    QWidget host;
    auto* fitted = new Fitted(150, &host);
    auto* child = new WhiteBlock(100);
    fitted->addWidget(child);
    EXPECT_EQ(fitted->heightForWidth(300), 100);
    EXPECT_EQ(fitted->sizeHint(), QSize(200, 100));
    fitted->setGeometry(QRect(0, 0, 300, 400));
    EXPECT_EQ(child->geometry(), QRect(0, 0, 300, 100));
    // Lowering the cap to 60 below the child's 100 caps both heightForWidth and the child's placed
    // height.
    fitted->setMaxHeight(60);
    EXPECT_EQ(fitted->heightForWidth(300), 60);
    fitted->setGeometry(QRect(0, 0, 300, 400));
    EXPECT_EQ(child->geometry(), QRect(0, 0, 300, 60));
}

TEST(FittedScroll, ShortContentFitsWithoutFade) {
    Island island(QSize(200, 300));
    FittedScroll scroll(300, &island);
    scroll.setContent(new WhiteBlock(100));
    // 100 + 8 = 108, the drawn height fitScroll gives for content 100.
    EXPECT_EQ(scroll.heightForWidth(200), 108);
    scroll.setGeometry(0, 0, 200, scroll.heightForWidth(200));
    const QImage image = island.pixels();
    EXPECT_FALSE(scroll.hasMore());
    EXPECT_EQ(scroll.area()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // y 2 falls in the top inset, so the island's black shows; y 106 below falls in the bottom
    // inset of rows 104 to 107.
    EXPECT_TRUE(near(at(image, 100, 2), Qt::black));  // the inset above
    EXPECT_TRUE(near(at(image, 100, 50), Qt::white));
    // y 103 is the last content row, and white there means no fade is drawn when everything fits.
    EXPECT_TRUE(near(at(image, 100, 103), Qt::white));  // no fade at the bottom
    EXPECT_TRUE(near(at(image, 100, 106), Qt::black));  // the inset below
}

TEST(FittedScroll, TallContentFadesItsBottomUntilTheEndIsInSight) {
    Island island(QSize(200, 300));
    FittedScroll scroll(300, &island);
    scroll.setContent(new WhiteBlock(600));
    EXPECT_EQ(scroll.heightForWidth(200), 300);
    // geometryFor(200) exposes the layout height, 300 − 8 = 292 for content that scrolls.
    EXPECT_EQ(scroll.geometryFor(200).layout, 292);
    scroll.setGeometry(0, 0, 200, 300);
    QImage image = island.pixels();
    EXPECT_TRUE(scroll.hasMore());
    EXPECT_TRUE(near(at(image, 100, 200), Qt::white));
    // y 290 sits in the bottom fade: its red must be strictly between 20 and 200, white partly
    // faded toward the black island.
    const QColor fading = at(image, 100, 290);
    EXPECT_LT(fading.red(), 200);
    EXPECT_GT(fading.red(), 20);

    QScrollBar* bar = scroll.area()->verticalScrollBar();
    // Scrolling to the maximum brings the content's end into sight, so hasMore() turns false and
    // the pixel at y 290 is white again.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(scroll.hasMore());
    image = island.pixels();
    EXPECT_TRUE(near(at(image, 100, 290), Qt::white));
}

}  // namespace
}  // namespace brindlecap
