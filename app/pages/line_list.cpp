#include "pages/line_list.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <algorithm>
#include <cmath>
#include <set>

#include "shell/look.h"

namespace brindlecap {

namespace {
constexpr int kFadeMilliseconds = 200;

int wantedHeight(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                       : widget->sizeHint().height();
}
}  // namespace

LineList::LineList(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QWidget* LineList::find(const std::string& id) const {
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second.data();
}

void LineList::add(const std::string& id, QWidget* widget) {
    if (QWidget* old = find(id); old && old != widget) {
        old->hide();
        old->deleteLater();
    }
    widget->setParent(this);
    widgets_[id] = widget;
}

void LineList::arrange(const std::vector<ListSlot>& order) {
    std::set<std::string> shown;
    for (const ListSlot& slot : order) shown.insert(slot.id);
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (shown.count(it->first) && it->second) {
            ++it;
            continue;
        }
        if (it->second) {
            fadeOut(*it->second);
            it->second->hide();
            it->second->deleteLater();
        }
        it = widgets_.erase(it);
    }
    order_.clear();
    for (const ListSlot& slot : order)
        if (find(slot.id)) order_.push_back(slot);
    // Heads go under the lines, so that a head's space above, drawn over the gap, never takes the
    // pointer from the line before it.
    for (const ListSlot& slot : order_) {
        QWidget* widget = find(slot.id);
        if (!slot.isLine) widget->lower();
        if (widget->isHidden()) {
            widget->show();
            if (hasArranged_) fadeIn(widget);
        }
    }
    hasArranged_ = true;
    updateGeometry();
    place();
}

std::vector<StackEntry> LineList::entriesFor(int width) const {
    std::vector<StackEntry> entries;
    for (const ListSlot& slot : order_) {
        const int inner = std::max(0, int(width - 2 * side - slot.indent));
        entries.push_back({slot.id, double(wantedHeight(find(slot.id), inner)), slot.indent,
                           slot.lift, slot.isLine});
    }
    return entries;
}

Stack LineList::stackFor(int width) const {
    return stack(entriesFor(width), side, std::max(0.0, width - 2 * side), spacing);
}

LineFrames LineList::frames() const {
    return lineFrames(entriesFor(width()), stackFor(width()));
}

QSize LineList::sizeHint() const {
    return QSize(440, heightForWidth(440));
}

int LineList::heightForWidth(int width) const {
    return int(std::ceil(stackFor(width).height));
}

void LineList::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void LineList::resizeEvent(QResizeEvent*) {
    place();
}

void LineList::place() {
    const Stack stacked = stackFor(width());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const ListRect& r = stacked.frames[i];
        find(order_[i].id)->setGeometry(int(std::lround(r.x)), int(std::lround(r.y)),
                                        int(std::lround(r.width)), int(std::lround(r.height)));
    }
}

QPropertyAnimation* LineList::fade(QWidget* widget, double from, double to) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kFadeMilliseconds);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    return fade;
}

void LineList::fadeIn(QWidget* widget) {
    if (still()) return;
    QPropertyAnimation* in = fade(widget, 0, 1);
    // Dropping the effect deletes the animation too: not while it is still signalling.
    connect(in, &QAbstractAnimation::finished, widget, [widget] {
        QMetaObject::invokeMethod(
            widget, [widget] { widget->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
    });
    in->start();
}

void LineList::fadeOut(QWidget& widget) {
    if (still() || !widget.isVisible() || !visibleRegion().intersects(widget.geometry())) return;
    // The widget itself goes at once, so nothing can click, focus or reuse it; a picture of it
    // fades out where it was, under the entries that stay.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    const double from = effect ? effect->opacity() : 1;  // it may still be fading in
    if (effect) effect->setEnabled(false);
    auto* picture = new QLabel(this);
    picture->setPixmap(widget.grab());
    picture->setGeometry(widget.geometry());
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->lower();
    picture->show();
    QPropertyAnimation* out = fade(picture, from, 0);
    connect(out, &QAbstractAnimation::finished, picture, &QObject::deleteLater);
    out->start();
}

}  // namespace brindlecap
