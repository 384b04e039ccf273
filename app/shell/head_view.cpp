/*
 * Lays out and paints the panel's head: a title with a left part and an optional right part, and
 * an optional large number with its unit. layoutHead fits each part to the width by shrinking
 * fonts within limits and places baselines. paintHeadParts draws one layout at given opacities.
 * HeadView keeps the current and the previous head, animates a progress from 0 to 1 on each
 * change, and paints both layouts so only the parts that differ cross-fade.
 */
#include "shell/head_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/look.h"

namespace brindlecap {

namespace {

constexpr qreal kTitleTop = 16, kTitleHeight = 24, kTitleSpacing = 12, kTitleScale = 0.75;
constexpr qreal kNumberTop = 41, kNumberHeight = 108, kNumberSpacing = 10, kNumberScale = 0.6;
// Two title lines start higher, the second right under the first; the number line moves down by
// what they take beyond the one line.
constexpr qreal kTwoLinesTop = 8, kSecondLineHeight = 20;
// With these constants the shift is 8 + 24 + 20 - (16 + 24) = 12, so a number under two title
// lines starts at 41 + 12 = 53.
constexpr qreal kTwoLinesShift = kTwoLinesTop + kTitleHeight + kSecondLineHeight - (kTitleTop + kTitleHeight);

qreal ascent(const QFont& font) {
    return QFontMetricsF(font).ascent();
}

qreal descent(const QFont& font) {
    return QFontMetricsF(font).descent();
}

// The baseline of a row of fonts aligned on their baselines and centred in a line.
qreal baselineIn(qreal top, qreal height, std::initializer_list<QFont> fonts) {
    qreal above = 0, below = 0;
    for (const QFont& font : fonts) {
        above = std::max(above, ascent(font));
        below = std::max(below, descent(font));
    }
    // The tallest ascent and the deepest descent form one block centred in the line. Top 16,
    // height 24, ascent 14 and descent 4 give 16 + (24 - 14 - 4) / 2 + 14 = 33.
    return top + (height - above - below) / 2 + above;
}

PlacedText placed(const FittedText& text, qreal x) {
    // Only x is set here; callers set the baseline's y once they know the line. The width is
    // measured with the fitted font.
    return {text, QPointF(x, 0), textWidth(text.text, text.font)};
}

// The number and its unit at the largest scale down to 0.6 at which both fit the width; still too
// wide at the smallest, the number is cut.
std::pair<FittedText, std::optional<FittedText>> fitNumber(const QString& number,
                                                           const std::optional<QString>& unit,
                                                           qreal width) {
    const QFont big = Font::compressed(108), small = Font::compressed(40);
    // ceil(108 × 0.6) = ceil(64.8) = 65, so the sizes from 108 down to 65 are tried one pixel at a
    // time.
    const int smallest = int(std::ceil(108 * kNumberScale));
    for (int size = 108; size >= smallest; --size) {
        QFont numberFont = big, unitFont = small;
        numberFont.setPixelSize(size);
        // The unit keeps its 40 to 108 ratio to the number: at size 81 it is round(30) = 30
        // pixels, and never below 1.
        unitFont.setPixelSize(std::max(1, int(std::round(40.0 * size / 108))));
        qreal needed = textWidth(number, numberFont);
        if (unit) needed += kNumberSpacing + textWidth(*unit, unitFont);
        // The smallest size is taken even when it is still too wide. The number alone is then cut
        // to what the unit leaves.
        if (needed <= width || size == smallest) {
            std::optional<FittedText> fittedUnit;
            qreal left = width;
            if (unit) {
                fittedUnit = FittedText{unitFont, *unit};
                left -= kNumberSpacing + textWidth(*unit, unitFont);
            }
            // The room left is clamped at 0 when the unit and its spacing are wider than the line.
            return {fitText(number, numberFont, std::max<qreal>(0, left), 1.0), fittedUnit};
        }
    }
    return {FittedText{big, number}, std::nullopt};
}

// The title line's two parts at the largest scale down to 0.75 at which both fit whole beside
// each other; none when they do not.
std::optional<std::pair<FittedText, FittedText>> fitOneLine(const QString& left, const QString& right,
                                                            qreal width) {
    const QFont leftFont = Font::system(17, Font::Weight::semibold), rightFont = Font::system(15);
    // ceil(17 × 0.75) = ceil(12.75) = 13, so left sizes 17 to 13 are tried. The right part stays
    // at 15/17 of the left, so 13 gives round(11.47) = 11.
    const int smallest = int(std::ceil(17 * kTitleScale));
    for (int size = 17; size >= smallest; --size) {
        QFont l = leftFont, r = rightFont;
        l.setPixelSize(size);
        r.setPixelSize(std::max(1, int(std::round(15.0 * size / 17))));
        // The gap counted between the parts is twice kTitleSpacing, 24 pixels.
        if (textWidth(left, l) + 2 * kTitleSpacing + textWidth(right, r) <= width)
            return std::pair{FittedText{l, left}, FittedText{r, right}};
    }
    // When no size fits, layoutHead puts the right part on a second line.
    return std::nullopt;
}

}  // namespace

bool PlacedText::operator==(const PlacedText& other) const {
    // Width is left out. paintEvent uses this equality to find the parts whose text, font and
    // baseline stayed the same.
    return text.text == other.text.text && text.font == other.text.font &&
           baseline == other.baseline;
}

HeadLayout layoutHead(const AppModel::Head& head, qreal width) {
    HeadLayout layout;
    // A width under twice the padding leaves an inner width of 0 rather than a negative one.
    const qreal inner = std::max<qreal>(0, width - 2 * HeadLayout::padding);
    const qreal x = HeadLayout::padding;

    // Both parts whole: beside each other at full size, or shrunk together down to 0.75; when they
    // still do not fit, the right part, the answer, takes a second line of its own.
    const auto oneLine = head.right ? fitOneLine(head.left, *head.right, inner) : std::nullopt;
    // Alone on their lines, either part has the whole width.
    layout.left = placed(oneLine ? oneLine->first
                                 : fitText(head.left, Font::system(17, Font::Weight::semibold),
                                           inner, kTitleScale),
                         x);
    if (head.right) {
        const FittedText right =
            oneLine ? oneLine->second : fitText(*head.right, Font::system(15), inner, kTitleScale);
        // The right part is aligned to the inner right edge, on either line.
        layout.right = placed(right, x + inner - textWidth(right.text, right.font));
    }
    qreal shift = 0;
    // One line: the parts share a baseline centred in the 24-high title line that starts at 16.
    if (!head.right || oneLine) {
        const qreal titleBaseline =
            layout.right ? baselineIn(kTitleTop, kTitleHeight,
                                      {layout.left->text.font, layout.right->text.font})
                         : baselineIn(kTitleTop, kTitleHeight, {layout.left->text.font});
        layout.left->baseline.setY(titleBaseline);
        if (layout.right) layout.right->baseline.setY(titleBaseline);
    } else {
        // Two lines: the left part is centred in 8 to 32 and the right part in 32 to 52, and the
        // number below moves down by the shift.
        layout.left->baseline.setY(baselineIn(kTwoLinesTop, kTitleHeight, {layout.left->text.font}));
        layout.right->baseline.setY(baselineIn(kTwoLinesTop + kTitleHeight, kSecondLineHeight,
                                               {layout.right->text.font}));
        layout.lines = 2;
        shift = kTwoLinesShift;
    }

    // A head without a number keeps the height HeadLayout starts with.
    if (!head.number) return layout;
    layout.height = 152;
    const auto [number, unit] = fitNumber(*head.number, head.unit, inner);
    layout.number = placed(number, x);
    const qreal numberTop = kNumberTop + shift;
    qreal numberBaseline = baselineIn(numberTop, kNumberHeight, {number.font});
    if (unit) {
        layout.unit = placed(*unit, x + layout.number->width + kNumberSpacing);
        // With a unit, both fonts share one baseline, so the small unit sits on the number's
        // baseline.
        numberBaseline = baselineIn(numberTop, kNumberHeight, {number.font, unit->font});
        layout.unit->baseline.setY(numberBaseline);
    }
    layout.number->baseline.setY(numberBaseline);
    // The unit's baseline x is its left edge, as placed set it, so adding its width gives the
    // right end of the figures.
    const qreal right =
        layout.unit ? layout.unit->baseline.x() + layout.unit->width : x + layout.number->width;
    // The rectangle covers only the drawn figures. event() shows the head's tip when the pointer
    // is inside it.
    layout.numberLine = QRectF(x, numberTop, right - x, kNumberHeight);
    return layout;
}

void paintHeadParts(QPainter& painter, const HeadLayout& layout, bool trial, qreal leftOpacity,
                    qreal rightOpacity, qreal numberOpacity) {
    const auto draw = [&painter](const std::optional<PlacedText>& part, const QColor& color,
                                 qreal opacity) {
        // Absent parts and parts at zero opacity are skipped.
        if (!part || opacity <= 0) return;
        painter.setOpacity(opacity);
        painter.setFont(part->text.font);
        painter.setPen(color);
        painter.drawText(part->baseline, part->text.text);
    };
    painter.save();
    draw(layout.left, Qt::white, leftOpacity);
    draw(layout.right, Qt::white, rightOpacity);
    // A trial head draws its figures in white, any other head in the brand's orange.
    const QColor figure = trial ? QColor(Qt::white) : Brand::orange();
    draw(layout.number, figure, numberOpacity);
    draw(layout.unit, figure, numberOpacity);
    painter.restore();
}

HeadView::HeadView(QWidget* parent) : QWidget(parent) {
    installPaintedAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starting at 1 shows the first head fully, with no fade.
    fading_.jumpTo(1.0);
    connect(&fading_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

void HeadView::setHead(const AppModel::Head& head) {
    // An equal head neither restarts the fade nor announces the name again.
    if (head == head_) return;
    previous_ = head_;
    head_ = head;
    fading_.setSpring(Spring{head.isTrial ? 0.12 : 0.35, 1.0});
    // When still() holds, the new head shows at once. Otherwise progress restarts at 0 and
    // animates to 1, and each step repaints through the valueChanged connection.
    if (still()) {
        fading_.jumpTo(1.0);
    } else {
        fading_.jumpTo(0.0);
        fading_.animateTo(1.0);
    }
    // Whether there is a number changes the height, so the layout is asked for its size again.
    updateGeometry();
    update();
    notifyAccessible(this, QAccessible::NameChanged);
}

QSize HeadView::sizeHint() const {
    // The hint's height comes from a layout 440 wide, which is 152 when there is a number.
    return QSize(440, int(layoutHead(head_, 440).height));
}

AccessibleNode HeadView::accessibleNode() const {
    return AccessibleNode::heading(head_.sentence());
}

bool HeadView::event(QEvent* event) {
    if (answerTip(*this, event, [this](QPoint at) {
            const QRect number = layoutHead(head_, width()).numberLine.toAlignedRect();
            // Only a point inside the number line gets the tip. Anywhere else gets an empty
            // RegionTip.
            return number.contains(at) ? RegionTip{head_.tip.value_or(QString()), number}
                                       : RegionTip{};
        }))
        return true;
    return QWidget::event(event);
}

void HeadView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const HeadLayout now = layoutHead(head_, width());
    // Once the fade has ended only the current layout is drawn.
    if (progress_ >= 1) {
        paintHeadParts(painter, now, head_.isTrial, 1, 1, 1);
        return;
    }
    // What did not change stays; the rest cross-fades.
    const HeadLayout before = layoutHead(previous_, width());
    const qreal p = std::clamp<qreal>(progress_, 0, 1);
    // Parts that are equal in both layouts are hidden in the old one and fully opaque in the new
    // one, so they do not flicker. Changed parts cross-fade: at p = 0.3 the old one draws at 0.7
    // and the new one at 0.3.
    const bool sameLeft = now.left == before.left, sameRight = now.right == before.right;
    const bool sameNumber = now.number == before.number && now.unit == before.unit &&
                            head_.isTrial == previous_.isTrial;
    // The old layout goes first, so the new one paints over it.
    paintHeadParts(painter, before, previous_.isTrial, sameLeft ? 0 : 1 - p, sameRight ? 0 : 1 - p,
                   sameNumber ? 0 : 1 - p);
    paintHeadParts(painter, now, head_.isTrial, sameLeft ? 1 : p, sameRight ? 1 : p,
                   sameNumber ? 1 : p);
}

}  // namespace brindlecap
