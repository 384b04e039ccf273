#include "pages/line_list.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <algorithm>
#include <cmath>
#include <limits>

#include "look/look.h"

namespace brindlecap {

namespace {
constexpr int kFadeMilliseconds = 200;
// Made entries also exist this far above and below the shown part, as a share of the viewport's
// height and never less than two lines: the keyboard's next line is there before it scrolls in.
constexpr double kReach = 0.5;
constexpr double kMinimumReach = 72;

int wantedHeight(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                       : widget->sizeHint().height();
}

// The parts of a widget that take keyboard focus, left to right.
std::vector<QWidget*> focusParts(QWidget* widget) {
    std::vector<QWidget*> parts;
    if (widget->focusPolicy() & Qt::TabFocus) parts.push_back(widget);
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) parts.push_back(child);
    const auto left = [widget](const QWidget* part) {
        return part == widget ? 0 : part->mapTo(widget, QPoint(0, 0)).x();
    };
    std::stable_sort(parts.begin(), parts.end(),
                     [&](const QWidget* a, const QWidget* b) { return left(a) < left(b); });
    return parts;
}

}  // namespace

LineList::LineList(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void LineList::setMaker(Maker make) {
    make_ = std::move(make);
}

void LineList::setViewport(QWidget* viewport) {
    if (viewport_) viewport_->removeEventFilter(this);
    viewport_ = viewport;
    if (viewport_) viewport_->installEventFilter(this);
}

QWidget* LineList::find(const std::string& id) const {
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second.widget.data();
}

void LineList::add(const std::string& id, QWidget* widget) {
    if (QWidget* old = find(id); old && old != widget) {
        old->hide();
        old->deleteLater();
    }
    widget->setParent(this);
    widgets_[id] = {widget, false};
}

void LineList::arrange(std::vector<ListSlot> order) {
    const std::unordered_map<std::string, std::size_t> previous = std::exchange(index_, {});
    if (!make_) std::erase_if(order, [this](const ListSlot& slot) { return !find(slot.id); });
    order_ = std::move(order);
    stack_.reset();
    for (std::size_t i = 0; i < order_.size(); ++i) index_.emplace(order_[i].id, i);
    // A line that goes with the keyboard focus hands it on as it hides, and the focus may scroll
    // the list: the lines are placed once, after every one that goes has gone.
    arranging_ = true;
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        if (it->second.widget && index_.contains(it->first))
            ++it;
        else
            drop(it++, true);
    }
    arranging_ = false;
    // Heads go under the lines, so that a head's space above, drawn over the gap, never takes the
    // pointer from the line before it.
    for (auto& [id, held] : widgets_) {
        if (held.isMade) continue;
        if (!order_[index_.at(id)].isLine) held.widget->lower();
        if (held.widget->isHidden()) {
            held.widget->show();
            if (hasArranged_) fadeIn(held.widget);
        }
    }
    place(hasArranged_ ? &previous : nullptr);
    hasArranged_ = true;
    updateGeometry();
}

void LineList::reveal() {
    place();
}

std::vector<std::pair<std::size_t, QWidget*>> LineList::made() const {
    std::vector<std::pair<std::size_t, QWidget*>> made;
    for (const auto& [id, held] : widgets_) {
        const auto at = index_.find(id);
        if (held.isMade && held.widget && at != index_.end())
            made.emplace_back(at->second, held.widget.data());
    }
    std::sort(made.begin(), made.end());
    return made;
}

const Stack& LineList::stacked(int width) const {
    if (stack_ && stack_->first == width) return stack_->second;
    std::vector<StackEntry> entries;
    entries.reserve(order_.size());
    for (const ListSlot& slot : order_) {
        double height = slot.height;
        if (height <= 0) {
            const QWidget* widget = find(slot.id);
            const int inner = std::max(0, int(width - 2 * side - slot.indent));
            height = widget ? wantedHeight(widget, inner) : 0;
        }
        entries.push_back({{}, height, slot.indent, slot.lift, slot.isLine});
    }
    stack_.emplace(width, stack(entries, side, std::max(0.0, width - 2 * side), spacing));
    return stack_->second;
}

LineFrames LineList::frames() const {
    std::vector<StackEntry> entries;
    for (const ListSlot& slot : order_) entries.push_back({slot.id, 0, 0, 0, slot.isLine});
    return lineFrames(entries, stacked(width()));
}

std::optional<std::string> LineList::lineAt(ListPoint p) const {
    // The entries start one below the other, and lines never overlap: only the last entries that
    // start above the point can hold it (two, for a head lifted over a line's bottom band).
    const auto& frames = stacked(width()).frames;
    auto it = std::partition_point(frames.begin(), frames.end(),
                                   [&](const ListRect& r) { return r.y <= p.y; });
    for (int back = 0; back < 2 && it != frames.begin(); ++back) {
        --it;
        const ListSlot& slot = order_[std::size_t(it - frames.begin())];
        if (slot.isLine && hitsLine(*it, p)) return slot.id;
    }
    return std::nullopt;
}

QSize LineList::sizeHint() const {
    return QSize(440, heightForWidth(440));
}

int LineList::heightForWidth(int width) const {
    return int(std::ceil(stacked(width).height));
}

bool LineList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void LineList::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void LineList::resizeEvent(QResizeEvent*) {
    place();
}

std::pair<double, double> LineList::shownRange() const {
    constexpr double all = std::numeric_limits<double>::infinity();
    if (!viewport_ || !viewport_->isAncestorOf(this)) return {-all, all};
    const double top = mapFrom(viewport_, QPoint(0, 0)).y();
    const double height = viewport_->height();
    const double reach = std::max(height * kReach, kMinimumReach);
    return {top - reach, top + height + reach};
}

bool LineList::mayDrop(const QWidget& widget) const {
    // Not while a button is held (the widget may be taking the pointer's events), nor the one
    // with the keyboard focus.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return false;
    const QWidget* focus = QApplication::focusWidget();
    return !focus || (focus != &widget && !widget.isAncestorOf(focus));
}

void LineList::place(const std::unordered_map<std::string, std::size_t>* previous) {
    if (arranging_) return;
    const auto& frames = stacked(width()).frames;
    const auto [top, bottom] = shownRange();
    const auto from = std::size_t(
        std::partition_point(frames.begin(), frames.end(),
                             [top = top](const ListRect& r) { return r.y + r.height < top; }) -
        frames.begin());
    const auto to =
        std::size_t(std::partition_point(frames.begin() + std::ptrdiff_t(from), frames.end(),
                                         [bottom = bottom](const ListRect& r) { return r.y <= bottom; }) -
                    frames.begin());
    for (std::size_t i = from; make_ && i < to; ++i) {
        const std::string& id = order_[i].id;
        if (widgets_.contains(id)) continue;
        QWidget* widget = make_(i);
        if (!widget) continue;
        widget->setParent(this);
        widgets_[id] = {widget, true};
        widget->show();
        if (previous && !previous->contains(id)) fadeIn(widget);
    }
    std::vector<std::pair<std::size_t, QWidget*>> shown;
    for (auto it = widgets_.begin(); it != widgets_.end();) {
        const auto at = index_.find(it->first);
        QWidget* widget = it->second.widget;
        if (!widget || at == index_.end()) {  // kept, not arranged yet
            ++it;
            continue;
        }
        const std::size_t index = at->second;
        if (it->second.isMade && (index < from || index >= to) && mayDrop(*widget)) {
            drop(it++, false);
            continue;
        }
        const ListRect& r = frames[index];
        widget->setGeometry(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                            int(std::lround(r.height)));
        shown.emplace_back(index, widget);
        ++it;
    }
    std::sort(shown.begin(), shown.end());
    chainFocus(shown);
}

void LineList::chainFocus(const std::vector<std::pair<std::size_t, QWidget*>>& shown) {
    QWidget* previous = nullptr;
    for (const auto& [index, widget] : shown)
        for (QWidget* part : focusParts(widget)) {
            if (previous) setTabOrder(previous, part);
            previous = part;
        }
    for (const QPointer<QWidget>& follower : followers_) {
        if (!follower) continue;
        if (previous) setTabOrder(previous, follower);
        previous = follower;
    }
}

void LineList::drop(std::map<std::string, Held>::iterator it, bool fades) {
    if (QWidget* widget = it->second.widget) {
        if (fades) fadeOut(*widget);
        widget->hide();
        widget->deleteLater();
    }
    widgets_.erase(it);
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
