#include "look/fitted_scroll.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidgetItem>
#include <algorithm>
#include <utility>

namespace brindlecap {

namespace {

constexpr int kInset = int(FittedScrollGeometry::inset);

// The height a widget wants at a width: its height for that width, else its size hint's.
int wantedHeight(const QWidget* widget, int width) {
    if (!widget) return 0;
    if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
    return widget->sizeHint().height();
}

// A scroll area that wants as much height as its inset content.
class FittedArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return wantedHeight(widget(), width); }
    QSize sizeHint() const override {
        const int width = widget() ? widget()->sizeHint().width() : 0;
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

}  // namespace

Fitted::Fitted(int maxHeight, QWidget* parent) : QLayout(parent), maxHeight_(maxHeight) {
    setContentsMargins(0, 0, 0, 0);
}

Fitted::~Fitted() {
    delete item_;
}

void Fitted::setMaxHeight(int maxHeight) {
    maxHeight_ = maxHeight;
    invalidate();
}

void Fitted::addItem(QLayoutItem* item) {
    delete item_;
    item_ = item;
}

QLayoutItem* Fitted::itemAt(int index) const {
    return index == 0 ? item_ : nullptr;
}

QLayoutItem* Fitted::takeAt(int index) {
    if (index != 0) return nullptr;
    return std::exchange(item_, nullptr);
}

int Fitted::childHeight(int width) const {
    if (!item_) return 0;
    return item_->hasHeightForWidth() ? item_->heightForWidth(width) : item_->sizeHint().height();
}

QSize Fitted::sizeHint() const {
    if (!item_) return {0, 0};
    const int width = item_->sizeHint().width();
    return QSize(width, std::min(maxHeight_, childHeight(width)));
}

QSize Fitted::minimumSize() const {
    return QSize(0, 0);
}

int Fitted::heightForWidth(int width) const {
    return std::min(maxHeight_, childHeight(width));
}

void Fitted::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!item_) return;
    const int height = std::min(maxHeight_, childHeight(rect.width()));
    item_->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), height)));
}

FittedScrollGeometry fitScroll(qreal contentHeight, qreal maxHeight) {
    const qreal inset = FittedScrollGeometry::inset;
    FittedScrollGeometry geometry;
    geometry.drawn = std::min(contentHeight + 2 * inset, maxHeight);
    geometry.layout = geometry.drawn - 2 * inset;
    geometry.scrolls = contentHeight + 2 * inset > maxHeight;
    return geometry;
}

bool hasMoreBelow(qreal contentHeight, qreal scrolled, qreal visibleHeight) {
    const qreal inset = FittedScrollGeometry::inset;
    return contentHeight + 2 * inset - (scrolled + visibleHeight) > inset;
}

FittedScroll::FittedScroll(int maxHeight, QWidget* parent)
    : QWidget(parent),
      fitted_(new Fitted(maxHeight, this)),
      area_(new FittedArea),
      fade_(new QGraphicsOpacityEffect(this)) {
    area_->setFrameShape(QFrame::NoFrame);
    // The area does nothing of its own for the keyboard: Tab goes to the controls inside it.
    area_->setFocusPolicy(Qt::NoFocus);
    // The content is sized here, to the height it wants at the area's width (see fitContent).
    area_->setWidgetResizable(false);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setAutoFillBackground(false);
    area_->viewport()->setAutoFillBackground(false);
    fitted_->addWidget(area_);
    fade_->setOpacity(1.0);  // the mask alone fades
    fade_->setEnabled(false);
    area_->viewport()->setGraphicsEffect(fade_);
    area_->viewport()->installEventFilter(this);
    // A control that takes the focus comes into view, clear of the fade.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && content_ && content_->isAncestorOf(now))
            area_->ensureWidgetVisible(now, 0, int(FittedScrollGeometry::fade));
    });
    QScrollBar* bar = area_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &FittedScroll::followScroll);
    connect(bar, &QScrollBar::rangeChanged, this, &FittedScroll::followScroll);
}

void FittedScroll::setContent(QWidget* content) {
    // It sits 4 below the top and 4 above the bottom of what scrolls.
    auto* inset = new QWidget;
    auto* column = new QVBoxLayout(inset);
    column->setContentsMargins(0, kInset, 0, kInset);
    column->setSpacing(0);
    column->addWidget(content);
    area_->setWidget(inset);
    inset->setAutoFillBackground(false);
    content_ = content;
    // The scroll area keeps its content's new heights to itself: pass them on.
    content->installEventFilter(this);
    inset->installEventFilter(this);
    fitContent();
    updateGeometry();
}

// The content as tall as it wants at the area's width, never squeezed to the area nor given more:
// the height the area was measured for.
void FittedScroll::fitContent() {
    QWidget* inset = area_->widget();
    if (!inset) return;
    const int width = area_->viewport()->width();
    inset->resize(width, wantedHeight(content_, width) + 2 * kInset);
}

void FittedScroll::setMaxHeight(int maxHeight) {
    fitted_->setMaxHeight(maxHeight);
    updateGeometry();
}

FittedScrollGeometry FittedScroll::geometryFor(int width) const {
    return fitScroll(wantedHeight(content_, width), fitted_->maxHeight());
}

bool FittedScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport() && event->type() == QEvent::Resize) {
        fitContent();
        followScroll();
    }
    if (event->type() == QEvent::LayoutRequest &&
        (watched == content_ || watched == area_->widget())) {
        fitContent();
        // The area caches its wanted height until it is told the content changed.
        area_->updateGeometry();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void FittedScroll::followScroll() {
    const QScrollBar* bar = area_->verticalScrollBar();
    const qreal total = bar->maximum() + area_->viewport()->height();  // the inset content
    const bool more = hasMoreBelow(total - 2 * FittedScrollGeometry::inset, bar->value(),
                                   area_->viewport()->height());
    const int height = area_->viewport()->height();
    if (more) {
        QLinearGradient mask(0, 0, 0, height);
        const qreal start =
            std::max<qreal>(0, height - FittedScrollGeometry::fade) / std::max(1, height);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(start, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        fade_->setOpacityMask(mask);
    }
    fade_->setEnabled(more);
    hasMore_ = more;
}

}  // namespace brindlecap
