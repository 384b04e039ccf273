/*
 * Shows one island page at a time and slides between pages. `present` swaps in a new page and may
 * keep the old one as `leaving_`; the spring drives `progress_` from 0 to 1, each value re-placing
 * both pages, and `endSlide` deletes the leaving page at the end. `remeasure` reads the current
 * page's height at the area's width and emits `measured` only on a change. It runs on `present`,
 * `setRoom`, width changes and layout requests from the area or its page.
 */
#include "shell/page_area.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "look/look.h"

namespace brindlecap {

// Moves from the full distance to 0: going right at progress 0.25 gives 90 × 0.75 = 67.5, and
// progress 1 gives 0.
qreal PageSlide::incoming(qreal progress, bool goesRight, bool fadeOnly) {
    if (fadeOnly) return 0;
    return (goesRight ? distance : -distance) * (1 - progress);
}

// Moves from 0 to the full distance the other way: going right at progress 0.25 gives −22.5.
qreal PageSlide::outgoing(qreal progress, bool goesRight, bool fadeOnly) {
    if (fadeOnly) return 0;
    return (goesRight ? -distance : distance) * progress;
}

PageArea::PageArea(const IslandPages& pages, QWidget* parent) : QWidget(parent), pages_(pages) {
    sliding_.jumpTo(1.0);
    connect(&sliding_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        place();
    });
    connect(&sliding_, &QAbstractAnimation::finished, this, &PageArea::endSlide);
}

void PageArea::present(const QString& id, PageKind kind, bool goesRight, Animation animation) {
    // The same id with a live page does nothing; a new id always builds a new page, even one of
    // the same kind.
    if (id == id_ && current_) return;
    id_ = id;
    // A page still leaving from an earlier slide goes at once, so at most two pages exist.
    delete leaving_.data();
    if (current_) {
        // The old page's layout requests stop triggering remeasures.
        current_->removeEventFilter(this);
        if (animation) {
            leaving_ = current_;
            leaving_->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            delete current_.data();
        }
    }
    current_ = pages_.make(kind);
    current_->setParent(this);
    current_->setRoom(room_);
    current_->installEventFilter(this);
    goesRight_ = goesRight;
    // Reduced motion is read anew for every page.
    fadeOnly_ = still();
    if (animation) {
        progress_ = 0;  // first: the jump's own end must not end the slide
        sliding_.setSpring(*animation);
        sliding_.jumpTo(0.0);
        sliding_.animateTo(1.0);
    } else {
        sliding_.jumpTo(1.0);
        progress_ = 1;
    }
    current_->show();
    place();
    // `place` runs first with the old height; `remeasure` places again only if the height changed.
    remeasure();
}

void PageArea::setRoom(int room) {
    if (room == room_) return;
    room_ = room;
    if (current_) current_->setRoom(room);
    remeasure();
}

qreal PageArea::measure() const {
    if (!current_) return 0;
    const int width = this->width();
    // Height-for-width is preferred so that wrapping content measures at the real width.
    return current_->hasHeightForWidth() ? current_->heightForWidth(width)
                                         : current_->sizeHint().height();
}

void PageArea::remeasure() {
    const qreal height = measure();
    // `height_` starts at −1, so the first measurement is always emitted, even 0.
    if (height == height_) return;
    height_ = height;
    place();
    Q_EMIT measured(height);
}

bool PageArea::event(QEvent* event) {
    // A page asking for a new layout has a new height.
    if (event->type() == QEvent::LayoutRequest) remeasure();
    return QWidget::event(event);
}

bool PageArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == current_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &PageArea::remeasure, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PageArea::resizeEvent(QResizeEvent* event) {
    place();
    // The area's height follows the island as it moves; only a new width changes a page's.
    if (current_ && event->oldSize().width() != event->size().width()) remeasure();
}

void PageArea::place() {
    const int width = this->width();
    if (current_) {
        const int x = int(std::lround(PageSlide::incoming(progress_, goesRight_, fadeOnly_)));
        // A page reaching r (at most `overreach`) starts r above its room and is 2r taller; before
        // the first measurement `height_` is −1 and counts as 0.
        const int reach = std::min(current_->overreach(), overreach);
        current_->setGeometry(x, overreach - reach, width,
                              int(std::lround(std::max<qreal>(0, height_))) + 2 * reach);
        setOpacity(*current_, progress_);
    }
    if (leaving_) {
        const int x = int(std::lround(PageSlide::outgoing(progress_, goesRight_, fadeOnly_)));
        // The leaving page keeps its y and height; only its offset and width follow.
        leaving_->move(x, leaving_->y());
        leaving_->resize(width, leaving_->height());
        setOpacity(*leaving_, 1 - progress_);
    }
}

void PageArea::endSlide() {
    // A `finished` while progress is still below 1 comes from a jump, not from the slide's end,
    // and is ignored.
    if (progress_ < 1) return;
    delete leaving_.data();
    progress_ = 1;
    place();
}

}  // namespace brindlecap
