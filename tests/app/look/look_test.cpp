/*
 * Checks the visual basics the components build on: exact brand colours, the mark rendered as a
 * one-colour image at a size and pixel ratio, the faces, sizes and weights of the named fonts,
 * text fitting that shrinks before it cuts, the named symbol paths, and rounded rectangles. Pixel
 * checks go through coverage, which counts only nearly opaque pixels and tests each one against
 * the tint, so antialiased edges neither count nor fail the colour check.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/shapes.h"
#include "look/symbols.h"
#include "look_kit.h"

namespace brindlecap {
namespace {

using namespace testing_look;

TEST(Brand, Colours) {
    // Exact QColor equality, with no tolerance, pins each brand colour.
    EXPECT_EQ(Brand::orange(), QColor(0xFF, 0x5A, 0x1F));
    EXPECT_EQ(Brand::lilac(), QColor(0xE9, 0xD8, 0xFF));
    EXPECT_EQ(Brand::ink(), QColor(0x2A, 0x0A, 0x1E));
    EXPECT_EQ(Brand::lilac().alpha(), 255);
}

// How many pixels of the image are drawn, and whether each of them has the tint's colour.
std::pair<int, bool> coverage(const QImage& premultiplied, const QColor& tint) {
    // Converting to straight ARGB32 undoes premultiplication, so colour channels are compared
    // unscaled by alpha.
    const QImage image = premultiplied.convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    bool tinted = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            // Pixels below alpha 250 are skipped, so antialiased edges are neither counted nor
            // colour-checked; with nothing drawn, tinted stays true.
            if (pixel.alpha() < 250) continue;
            ++drawn;
            tinted = tinted && near(pixel, tint, 2);
        }
    return {drawn, tinted};
}

TEST(Brand, MarkIsATemplateImageOfTheAskedSize) {
    const QImage white = Brand::mark(16);
    EXPECT_EQ(white.size(), QSize(16, 16));
    const auto [drawn, tinted] = coverage(white, Qt::white);
    // At 16×16 the mark must cover more than 40 but fewer than all 256 pixels, each opaque pixel
    // white.
    EXPECT_GT(drawn, 40);
    EXPECT_LT(drawn, 16 * 16);
    EXPECT_TRUE(tinted);
    // The third argument is the pixel ratio: 16 points at ratio 2 give a 32×32 image that records
    // ratio 2.
    const QImage lilac = Brand::mark(16, Brand::lilac(), 2);
    EXPECT_EQ(lilac.size(), QSize(32, 32));
    EXPECT_EQ(lilac.devicePixelRatio(), 2);
    EXPECT_TRUE(coverage(lilac, Brand::lilac()).second);
    EXPECT_TRUE(Brand::markSvg().contains("viewBox=\"0 0 100 100\""));
    EXPECT_TRUE(Brand::markSvg().contains("http://www.w3.org/2000/svg"));
}

TEST(Brand, AnUndecodableGlyphGivesAnEmptyImage) {
    // Truncated SVG text still yields an image of the asked size, with no opaque pixels.
    const QImage image = Brand::templateImage("<svg", 16, Qt::white, 1);
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(coverage(image, Qt::white).first, 0);
}

TEST(Font, FacesSizesAndWeights) {
    struct Case {
        const QFont& font;
        int pixels;
        bool bold;
    };
    // Expected pixel sizes are 15, 14, 14 and 13, with boldness checked against QFont::Bold; the
    // family check depends on DejaVu Sans being installed where the tests run.
    for (const Case& c : {Case{Font::section(), 15, true},
                          {Font::text(), 14, false},
                          {Font::bold(), 14, true},
                          {Font::small(), 13, false}}) {
        EXPECT_EQ(c.font.pixelSize(), c.pixels);
        EXPECT_EQ(c.font.weight() == QFont::Bold, c.bold);
        EXPECT_EQ(QFontInfo(c.font).family(), "DejaVu Sans");
    }
    // Medium is expected to map to Normal and heavy to Bold.
    EXPECT_EQ(Font::system(13, Font::Weight::medium).weight(), QFont::Normal);
    EXPECT_EQ(Font::system(108, Font::Weight::heavy).weight(), QFont::Bold);
    EXPECT_EQ(QFontInfo(Font::compressed(40)).family(), "DejaVu Sans Condensed");
    // Digits of equal width.
    EXPECT_EQ(textWidth("1111", Font::section()), textWidth("8888", Font::section()));
}

TEST(Font, TextShrinksBeforeItIsCut) {
    const QFont font = Font::section();
    const QString text = QStringLiteral("Build folders you have not touched for a month");
    const qreal full = textWidth(text, font);

    // The last argument is the smallest scale: 15 × 0.8 = 12 pixels, so a width of full + 1 keeps
    // 15, 0.9 of full shrinks to between 12 and 14, and 0.5 of full stops at 12 and cuts the text
    // with a trailing ellipsis.
    const FittedText fits = fitText(text, font, full + 1, 0.8);
    EXPECT_EQ(fits.font.pixelSize(), 15);
    EXPECT_EQ(fits.text, text);

    const FittedText shrunk = fitText(text, font, full * 0.9, 0.8);
    EXPECT_LT(shrunk.font.pixelSize(), 15);
    EXPECT_GE(shrunk.font.pixelSize(), 12);
    EXPECT_EQ(shrunk.text, text);
    EXPECT_LE(textWidth(shrunk.text, shrunk.font), full * 0.9);

    const FittedText cut = fitText(text, font, full * 0.5, 0.8);
    EXPECT_EQ(cut.font.pixelSize(), 12);
    EXPECT_NE(cut.text, text);
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)));
    EXPECT_LE(textWidth(cut.text, cut.font), full * 0.5);
}

TEST(Symbols, EveryNamedSymbolIsDrawn) {
    for (const char* name : {"minus", "checkmark", "plus", "chevron.right", "gearshape",
                             "exclamationmark.triangle.fill"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Symbols::has(name));
        // Each named symbol must give a path centred on x 0 within 1.5 and no wider than
        // extent(12) + 2.
        const QPainterPath path = Symbols::path(name, 12, Font::Weight::bold);
        EXPECT_FALSE(path.isEmpty());
        EXPECT_LE(path.boundingRect().width(), Symbols::extent(12) + 2);
        EXPECT_NEAR(path.boundingRect().center().x(), 0, 1.5);
    }
    EXPECT_FALSE(Symbols::has("trash"));
    // An unknown name gives an empty path rather than failing.
    EXPECT_TRUE(Symbols::path("trash", 12).isEmpty());
    // Heavier weights draw thicker strokes.
    const auto area = [](Font::Weight weight) {
        // Counts pixels over half alpha of a size-30 minus painted at the centre of a 40×40
        // transparent image.
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Symbols::paint(painter, "minus", QPointF(20, 20), 30, weight, Qt::white);
        painter.end();
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) count += qAlpha(image.pixel(x, y)) > 128;
        return count;
    };
    EXPECT_GT(area(Font::Weight::black), area(Font::Weight::regular));
}

TEST(Shapes, RoundedRectsStayInsideTheirRectangle) {
    const QRectF rect(0, 0, 48, 28);
    // Radii from 0 to 40 on a 48×28 rectangle, where 14 is half the height and 40 exceeds it; the
    // bounding box must still equal the rectangle, and the corner point at (0.5, 0.5) is inside
    // only when the radius is 0.
    for (const qreal radius : {0.0, 6.0, 9.0, 14.0, 40.0}) {
        SCOPED_TRACE(radius);
        const QPainterPath path = roundedRect(rect, radius);
        EXPECT_EQ(path.boundingRect(), rect);
        EXPECT_TRUE(path.contains(rect.center()));
        EXPECT_EQ(path.contains(QPointF(0.5, 0.5)), radius == 0);
    }
    // Only the bottom corners round.
    const QPainterPath hanging = roundedRect(QRectF(0, 0, 100, 40), {0, 0, 12, 12});
    // With the first two radii zero the top-left corner pixel stays inside, while the bottom-left
    // one is cut off by rounding.
    EXPECT_TRUE(hanging.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(hanging.contains(QPointF(0.5, 39.5)));
}

}  // namespace
}  // namespace brindlecap
