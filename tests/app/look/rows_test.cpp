/*
 * Checks the row pieces of the look layer (the tick box, the row surface and the section head) by
 * painting them into images, reading pixels back and querying their accessibility interfaces. Pure
 * helpers such as symbolFor, scaleFor, rowFill, rowShareWidth and layoutSectionHead are checked by
 * value. Widgets are placed on an Island, whose pixels() renders the result. Some tests switch
 * DesktopSettings::shared() to reduced motion or increased contrast partway through, so the
 * expected colours depend on the order of calls inside each test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include "look/brand.h"
#include "look/desktop_settings.h"
#include "look/fonts.h"
#include "look/link_button.h"
#include "look/row_surface.h"
#include "look/section_head.h"
#include "look/small_button.h"
#include "look/tick_box.h"
#include "look_kit.h"

namespace brindlecap {
namespace {

using namespace testing_look;

// Rows adds nothing to LookTest, so every test here runs under the same setup.
class Rows : public LookTest {};

// Paints one box with the given mark and scale into a 30×30 black image. Any pixel the box leaves
// alone stays pure black, and every colour read back is the paint laid over black.
QImage tick(TickBox::Mark mark, qreal scale) {
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    TickBox::paint(painter, QRectF(0, 0, 30, 30), mark, scale);
    return image;
}

TEST_F(Rows, TickBoxMarks) {
    using Mark = TickBox::Mark;
    EXPECT_EQ(TickBox::symbolFor(Mark::off), "");
    EXPECT_EQ(TickBox::symbolFor(Mark::some), "minus");
    EXPECT_EQ(TickBox::symbolFor(Mark::on), "checkmark");
    // A mark that shows something is drawn at 1.12, while the off mark stays at 1.0. The call with
    // true as the second argument also gives 1.0, which is the scale a live box keeps under
    // reduced motion in the next test.
    EXPECT_EQ(TickBox::scaleFor(Mark::off, false), 1.0);
    EXPECT_EQ(TickBox::scaleFor(Mark::some, false), 1.12);
    EXPECT_EQ(TickBox::scaleFor(Mark::on, false), 1.12);
    EXPECT_EQ(TickBox::scaleFor(Mark::on, true), 1.0);

    // Off: an empty square with a 2-point border in white at 0.6.
    const QImage off = tick(Mark::off, 1);
    EXPECT_TRUE(near(at(off, 15, 15), Qt::black));
    // The border is sampled one pixel inside its left edge, which starts at x=6. x=9 lies past the
    // 2-point border, in the empty middle.
    EXPECT_TRUE(near(at(off, 6 + 1, 15), overBlack(Qt::white, 0.6)));
    EXPECT_TRUE(near(at(off, 6 + 3, 15), Qt::black));
    // On: filled lilac with an ink checkmark; some: an ink minus across the middle.
    const QImage on = tick(Mark::on, 1);
    EXPECT_TRUE(near(at(on, 15, 7), Brand::lilac()));
    // The search covers a 12×12 region in the middle rather than one pixel, so the exact stroke
    // positions can move without breaking the check.
    EXPECT_TRUE(anywhere(on, QRect(9, 9, 12, 12), Brand::ink(), 10));
    const QImage some = tick(Mark::some, 1);
    // The minus is looked for in a band 3 pixels high around the vertical centre, y 14–16.
    EXPECT_TRUE(anywhere(some, QRect(10, 14, 10, 3), Brand::ink(), 16));
    EXPECT_TRUE(near(at(some, 15, 8), Brand::lilac()));
    // Scaled by 1.12 the box reaches a pixel further out.
    EXPECT_TRUE(near(at(tick(Mark::on, 1), 5, 15), Qt::black));
    EXPECT_TRUE(near(at(tick(Mark::on, 1.12), 5, 15), Brand::lilac(), 30));
}

TEST_F(Rows, TickBoxUnderReducedMotionIsNeverScaled) {
    // Reduced motion is set before the box exists, so setMark gives its final scale at once and
    // scale() can be read straight away.
    DesktopSettings::shared().setReduceMotion(true);
    TickBox box;
    box.setMark(TickBox::Mark::on);
    EXPECT_EQ(box.scale(), 1.0);
    // The size hint is the square frame constant, whatever the mark.
    EXPECT_EQ(box.sizeHint(), QSize(TickBox::frame, TickBox::frame));
    // Nothing of its own for assistive technologies: the row speaks for it.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Name).isEmpty());
}

TEST_F(Rows, RowSurfaceFills) {
    // The first flag picks lilac over white, and the second raises each fill by a step (0.1 to
    // 0.15, 0.32 to 0.4). The optional third, a share of 0.3, lowers the fills (0.1 to 0.05, 0.32
    // to 0.18). The fourth is increased contrast.
    struct Case {
        RowSurfaceStyle style;
        QColor fill;
    };
    const QColor lilac = Brand::lilac();
    for (const Case& c : {Case{{false, false, std::nullopt, false}, withOpacity(Qt::white, 0.1)},
                          {{false, true, std::nullopt, false}, withOpacity(Qt::white, 0.15)},
                          {{true, false, std::nullopt, false}, withOpacity(lilac, 0.32)},
                          {{true, true, std::nullopt, false}, withOpacity(lilac, 0.4)},
                          {{false, false, 0.3, false}, withOpacity(Qt::white, 0.05)},
                          {{false, true, 0.3, false}, withOpacity(Qt::white, 0.1)},
                          {{true, false, 0.3, false}, withOpacity(lilac, 0.18)},
                          {{true, true, 0.3, false}, withOpacity(lilac, 0.24)},
                          // Increased contrast strengthens only the unticked fills.
                          {{false, true, std::nullopt, true}, withOpacity(Qt::white, 0.24)},
                          {{false, false, 0.3, true}, withOpacity(Qt::white, 0.18)},
                          {{true, false, std::nullopt, true}, withOpacity(lilac, 0.32)}}) {
        // Traces the expected colour as #AARRGGBB, so a failing case names itself.
        SCOPED_TRACE(c.fill.name(QColor::HexArgb).toStdString());
        EXPECT_EQ(rowFill(c.style), c.fill);
    }
    // The bar is the share of the 400-point row, floored at 18 points and capped at the full
    // width: 0.0 gives 18, 0.5 gives 200, 1.5 gives 400.
    EXPECT_EQ(rowShareWidth(400, 0.0), 18);
    EXPECT_EQ(rowShareWidth(400, 0.5), 200);
    EXPECT_EQ(rowShareWidth(400, 1.5), 400);
}

TEST_F(Rows, RowSurfacePixels) {
    Island island(QSize(400, 40));
    RowSurface row(&island);
    row.setGeometry(0, 0, 400, 40);
    // With no share set, the middle shows the plain unticked fill of white at 0.1, the same as the
    // first table case.
    EXPECT_TRUE(near(at(island.pixels(), 200, 20), overBlack(Qt::white, 0.1)));

    // A share of 0 still shows an 18-point bar on the leading side.
    row.setShare(0.0);
    QImage image = island.pixels();
    EXPECT_TRUE(near(at(image, 200, 20), overBlack(Qt::white, 0.05)));
    // x=12 lies inside the 18-point bar, where an 8% white bar sits over the 5% fill. Their
    // combined coverage is 0.05 + 0.08 × (1 − 0.05).
    EXPECT_TRUE(near(at(image, 12, 20), overBlack(Qt::white, 0.05 + 0.08 * 0.95), 4));
    // x=24 is past the bar's 18 points, so only the fill shows.
    EXPECT_TRUE(near(at(image, 24, 20), overBlack(Qt::white, 0.05)));

    // Ticked with increased contrast: the lilac stays, and every row gets the outline.
    DesktopSettings::shared().setReduceMotion(true);
    DesktopSettings::shared().setIncreaseContrast(true);
    row.setShare(std::nullopt);
    row.setOn(true);
    image = island.pixels();
    // Ticked with no share under increased contrast, the row keeps lilac at 0.32, matching the
    // last table case.
    EXPECT_TRUE(near(at(image, 200, 20), overBlack(Brand::lilac(), 0.32)));
    // The outline is judged from the top pixel row by a red channel above 120.
    const QColor outline = at(image, 200, 0);
    EXPECT_GT(outline.red(), 120);
}

TEST_F(Rows, SectionHeadSpacing) {
    // Passed into `later` as its trailing view. The test checks that it is reparented to the head,
    // so Qt's parent ownership deletes it.
    auto* trailing = new SmallButton("Rescan");
    Island island(QSize(400, 60));
    SectionHead first("Build folders", true, "Folders of builds", nullptr, &island);
    SectionHead later("Caches", false, {}, trailing, &island);
    // A first head is its 20-point row plus 8 below. A later head adds 24 above, for 52 in all.
    EXPECT_EQ(first.sizeHint().height(), 20 + 8);
    EXPECT_EQ(later.sizeHint().height(), 24 + 20 + 8);

    // Both heads sit at the island's origin. Only later's layout and the pixels of the title row
    // are checked.
    first.setGeometry(0, 0, 400, 28);
    later.setGeometry(0, 0, 400, 52);
    const QImage image = island.pixels();
    const SectionHeadLayout layout = later.currentLayout();
    EXPECT_EQ(layout.row, QRectF(0, 24, 400, 20));
    // The trailing view sits on the right, centred on the row.
    const int width = trailing->sizeHint().width();
    EXPECT_EQ(trailing->parentWidget(), &later);
    // The row spans y 24–44, so its centre is 34. The 32-high button is centred there (top 18) and
    // flush right at 400 − width.
    EXPECT_EQ(trailing->geometry(), QRect(400 - width, 34 - 16, width, 32));
    // The title stops 8 points short of the trailing view.
    EXPECT_EQ(layout.title.right(), 400 - width - 8);
    // The first head holds a trailing view taller than its row by moving down.
    const SectionHeadLayout tall = layoutSectionHead(400, true, QSizeF(64, 32));
    EXPECT_EQ(tall.row.top(), 6);
    EXPECT_EQ(tall.trailing.top(), 0);
    EXPECT_EQ(tall.height, 6 + 20 + 8);
    // An 18-high view fits within the 20-point row, so nothing moves.
    EXPECT_EQ(layoutSectionHead(400, true, QSizeF(64, 18)).row.top(), 0);

    // The title's white text must appear in the first 100 columns, rows 2–17.
    EXPECT_TRUE(anywhere(image, QRect(0, 2, 100, 16), Qt::white, 8));
    // The head presents itself as a Heading. Its name is the title and its description is the
    // third constructor argument.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&first);
    EXPECT_EQ(face->role(), QAccessible::Heading);
    EXPECT_EQ(face->text(QAccessible::Name), "Build folders");
    EXPECT_EQ(face->text(QAccessible::Description), "Folders of builds");
}

TEST_F(Rows, SectionHeadPlacesALinkWhoseTitleGrows) {
    // The link is handed to the head below, which becomes its parent.
    auto* link = new LinkButton("Select all", std::nullopt, Font::section(), [] {});
    Island island(QSize(400, 60));
    SectionHead head("Safe", true, {}, link, &island);
    head.setGeometry(0, 0, 400, 28);
    // The island is shown before the title changes. sendPostedEvents then delivers the layout work
    // the change posted, before the geometry is read.
    island.show();
    link->setTitle("Select none");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(link->width(), link->sizeHint().width());
    // In a 400-wide parent, right() is 399, so the link ends on the last pixel.
    EXPECT_EQ(link->geometry().right(), 399);
}

TEST_F(Rows, AFirstHeadWithALinkSitsWhereOneWithoutSits) {
    // A link reaches beyond its label to take clicks; that must not move the row down.
    Island plain(QSize(400, 40)), linked(QSize(400, 40));
    // Each head is parented to its island, which owns and deletes it.
    auto* bare = new SectionHead("Safe", true, {}, nullptr, &plain);
    auto* link = new LinkButton("Select all", std::nullopt, Font::section(), [] {});
    auto* head = new SectionHead("Safe", true, {}, link, &linked);
    // Each head gets exactly its own size hint, so any difference in height would show in the
    // layout and pixels.
    for (SectionHead* each : {bare, head}) each->setGeometry(0, 0, 400, each->sizeHint().height());
    EXPECT_EQ(head->sizeHint().height(), bare->sizeHint().height());
    EXPECT_EQ(head->currentLayout().row, QRectF(0, 0, 400, 20));

    const QImage with = linked.pixels(), without = plain.pixels();
    // The left 200 columns hold only the title, so equal pixels there mean the title drew in the
    // same place.
    EXPECT_EQ(with.copy(0, 0, 200, 40), without.copy(0, 0, 200, 40)) << "the title has not moved";
    // The lowest lit row of the link's label is the title's: one baseline.
    const auto lowestLit = [&](const QRect& area) {
        for (int y = area.bottom(); y >= area.top(); --y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(with.pixel(x, y)) > 96) return y;
        return -1;
    };
    // Clipped to the image, because the link's geometry can reach beyond it.
    const QRect label = link->geometry().intersected(with.rect());
    // The title is searched within the first 100 columns.
    EXPECT_EQ(lowestLit(label), lowestLit(QRect(0, 0, 100, 40)));
    EXPECT_NE(lowestLit(label), -1);
    // y=10 lies within the title row, so the link's clickable area still covers the line of text
    // it labels.
    EXPECT_TRUE(link->geometry().contains(QPoint(label.center().x(), 10))) << "still clickable";
}

}  // namespace
}  // namespace brindlecap
