#include "pages/footer.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/symbols.h"
#include "model/wording.h"

namespace brindlecap {

namespace {
constexpr int kMaxLines = 2, kSpacing = 12, kButtonSpacing = 8;

const QFont& hintFont(bool isWarning) {
    return isWarning ? Font::bold() : Font::text();
}

// The first `most` lines of the text wrapped at `width`: where each starts and how long it is.
std::vector<std::pair<int, int>> lineBreaks(const QString& text, const QFont& font, qreal width,
                                            int most) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    while (int(lines.size()) < most) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width));
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Whether the text wrapped at `width` takes no more lines than a hint has.
bool fitsLines(const QString& text, const QFont& font, qreal width) {
    return int(lineBreaks(text, font, width, kMaxLines + 1).size()) <= kMaxLines;
}

// The longest outside name in the text (between an isolate and its pop, as Wording::isolated sets
// it): where it starts and ends, its marks included; none when there is none.
std::optional<std::pair<qsizetype, qsizetype>> longestName(const QString& text) {
    std::optional<std::pair<qsizetype, qsizetype>> longest;
    qsizetype start = -1;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x2066 && c <= 0x2068) {
            if (depth++ == 0) start = i;
        } else if (c == 0x2069 && depth > 0 && --depth == 0) {
            if (!longest || i + 1 - start > longest->second - longest->first)
                longest = std::pair(start, i + 1);
        }
    }
    return longest;
}

// A text longer than the lines allow keeps our own words whole: the longest outside name in it
// (a project's, a folder's) is cut in the middle as far as it needs, down to a few letters.
QString fitNames(const QString& text, const QFont& font, qreal width) {
    if (fitsLines(text, font, width)) return text;
    const auto name = longestName(text);
    if (!name) return text;
    const qsizetype start = name->first, end = name->second;
    const QString inner = text.mid(start + 1, end - start - 2);
    const QFontMetricsF metrics(font);
    const auto cut = [&](qreal kept) {
        return text.left(start) +
               Wording::isolated(metrics.elidedText(inner, Qt::ElideMiddle, kept)) +
               text.mid(end);
    };
    qreal fits = 6 * metrics.averageCharWidth();
    qreal tooWide = metrics.horizontalAdvance(inner);
    while (tooWide - fits > 1) {
        const qreal kept = (fits + tooWide) / 2;
        (fitsLines(cut(kept), font, width) ? fits : tooWide) = kept;
    }
    return cut(fits);
}

// The text cut short with an ellipsis to fit `width`, after the last whole word that fits; in the
// middle of a word only when not even the first one does.
QString cutAtWord(const QString& text, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis = QStringLiteral("…");
    for (qsizetype space = text.lastIndexOf(u' '); space > 0;
         space = text.lastIndexOf(u' ', space - 1)) {
        QString kept = text.left(space);
        while (!kept.isEmpty() && (kept.back().isSpace() || kept.back().isPunct())) kept.chop(1);
        if (!kept.isEmpty() && metrics.horizontalAdvance(kept + ellipsis) <= width)
            return kept + ellipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// The text wrapped at `width` into at most two lines, the second cut short with an ellipsis when
// more would follow.
QStringList wrap(const QString& fullText, const QFont& font, qreal width) {
    const QString text = fitNames(fullText, font, width);
    QStringList lines;
    if (text.isEmpty()) return lines;
    for (const auto& [start, length] : lineBreaks(text, font, width, kMaxLines)) {
        const bool isLast = lines.size() == kMaxLines - 1;
        if (isLast && start + length < text.size())
            lines << cutAtWord(text.mid(start).simplified(), font, width);
        else
            lines << text.mid(start, length).trimmed();
    }
    return lines;
}
}  // namespace

HintLayout layoutHint(qreal width, const QString& text, bool isWarning, bool keepsRoom) {
    HintLayout layout;
    const QFont& font = hintFont(isWarning);
    const QFontMetricsF metrics(font);
    layout.lineHeight = metrics.height();
    qreal left = 0;
    if (isWarning) {
        const qreal side = Symbols::extent(HintLayout::symbolSize);
        // On the first line's baseline, like the text beside it.
        layout.symbol = QRectF(0, metrics.ascent() - side, side, side);
        left = side + HintLayout::symbolSpacing;
    }
    layout.lines = wrap(text, font, std::max<qreal>(0, width - left));
    const qreal textHeight = layout.lineHeight * qreal(layout.lines.size());
    layout.text = QRectF(left, 0, std::max<qreal>(0, width - left), textHeight);
    layout.height = std::ceil(keepsRoom ? std::max(HintLayout::minimumHeight, textHeight) : textHeight);
    return layout;
}

void paintHint(QPainter& painter, const HintLayout& layout, bool isWarning) {
    if (layout.symbol)
        Symbols::paint(painter, QStringLiteral("exclamationmark.triangle.fill"),
                       layout.symbol->center(), HintLayout::symbolSize, Font::Weight::regular,
                       Brand::orange());
    painter.save();
    painter.setFont(hintFont(isWarning));
    painter.setPen(isWarning ? QColor(Qt::white) : withOpacity(Qt::white, 0.72));
    qreal y = layout.text.top();
    for (const QString& line : layout.lines) {
        painter.drawText(QRectF(layout.text.left(), y, layout.text.width(), layout.lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += layout.lineHeight;
    }
    painter.restore();
}

HintLine::HintLine(QWidget* parent) : QWidget(parent) {
    installPaintedAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HintLine::setHint(const QString& text, bool isWarning, bool keepsRoom) {
    if (text == text_ && isWarning == isWarning_ && keepsRoom == keepsRoom_) return;
    const bool renamed = text != text_;
    text_ = text;
    isWarning_ = isWarning;
    keepsRoom_ = keepsRoom;
    updateGeometry();
    update();
    if (renamed) notifyAccessible(this, QAccessible::NameChanged);
}

QSize HintLine::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

int HintLine::heightForWidth(int width) const {
    return int(layoutHint(width, text_, isWarning_, keepsRoom_).height);
}

AccessibleNode HintLine::accessibleNode() const {
    return AccessibleNode::text(text_);
}

void HintLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHint(painter, layoutHint(width(), text_, isWarning_, keepsRoom_), isWarning_);
}

AccessibleNode FooterButton::accessibleNode() const {
    AccessibleNode node = MainButton::accessibleNode();
    node.tip = hint_;
    return node;
}

PageFooter::PageFooter(QWidget* parent)
    : QWidget(parent),
      hint_(new HintLine(this)),
      cancel_(new FooterButton(QStringLiteral("Cancel"), false, this)),
      main_(new FooterButton({}, true, this)) {
    cancel_->hide();
    main_->hide();
    main_->installEventFilter(this);
    connect(cancel_, &QAbstractButton::clicked, this, &PageFooter::cancelled);
    connect(main_, &QAbstractButton::clicked, this, &PageFooter::pressed);
}

void PageFooter::setState(const FooterState& state) {
    if (state == state_) return;
    state_ = state;
    hint_->setHint(state.text, state.isWarning, state.keepsRoom);
    cancel_->setVisible(state.showsButtons && state.showsCancel);
    // The main button with the keyboard stays (unavailable) when the buttons go, until the
    // keyboard leaves it: hidden, it would hand the keyboard on and a reader would follow.
    main_->setVisible(state.showsButtons || main_->hasFocus());
    if (main_->text() != state.title) {
        main_->setText(state.title);
        notifyAccessible(main_, QAccessible::NameChanged);
    }
    // The button with the keyboard keeps it while the page is at work.
    main_->setAvailable(state.isEnabled);
    main_->setHint(state.buttonHint);
    main_->update();
    updateGeometry();
    place();
}

QSize PageFooter::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

bool PageFooter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_ && event->type() == QEvent::FocusOut && !state_.showsButtons &&
        !main_->isHidden()) {
        main_->hide();
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

bool PageFooter::showsButtons() const {
    return !main_->isHidden();
}

int PageFooter::heightForWidth(int width) const {
    const int hint = hint_->heightForWidth(width);
    return showsButtons() ? hint + kSpacing + MainButtonStyle::height : hint;
}

void PageFooter::resizeEvent(QResizeEvent*) {
    place();
}

void PageFooter::place() {
    const int hint = hint_->heightForWidth(width());
    hint_->setGeometry(0, 0, width(), hint);
    const int top = hint + kSpacing;
    if (!showsButtons()) return;
    if (state_.showsCancel) {
        const int half = (width() - kButtonSpacing) / 2;
        cancel_->setGeometry(0, top, half, MainButtonStyle::height);
        main_->setGeometry(width() - half, top, half, MainButtonStyle::height);
    } else {
        main_->setGeometry(0, top, width(), MainButtonStyle::height);
    }
}

}  // namespace brindlecap
