#include "look/focus_mark.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <vector>

#include "look/brand.h"
#include "look/shapes.h"

namespace brindlecap {

void paintFocusMark(QPainter& painter, const FocusOutline& outline) {
    const qreal grow = FocusMarkStyle::gap + FocusMarkStyle::width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Brand::lilac(), FocusMarkStyle::width));
    painter.drawPath(
        roundedRect(outline.rect.adjusted(-grow, -grow, grow, grow), outline.radius + grow));
    painter.restore();
}

namespace {

// The widget that draws the mark. A focus frame, so the toolkit leaves it out of what assistive
// technologies see; where it goes is the follower's business, not the frame's own.
class FocusRing final : public QFocusFrame {
public:
    explicit FocusRing(QWidget* host) : QFocusFrame(host) {}

    void setOutline(const FocusOutline& outline) {
        if (outline.rect == outline_.rect && outline.radius == outline_.radius) return;
        outline_ = outline;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintFocusMark(painter, outline_);
    }

private:
    FocusOutline outline_;  // in the ring's coordinates
};

// Follows the focused control: the ring lives in the control's window, or in the viewport of the
// scroll area it scrolls in (clipped as the control is), and moves with every move of the control
// or of a widget between the two.
class Follower : public QObject {
public:
    Follower() : QObject(qApp) {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { follow(now); });
        follow(QApplication::focusWidget());
    }

    void refresh(QWidget* control) {
        if (control && control == control_) place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ParentChange:
                follow(control_);
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void follow(QWidget* control) {
        for (const QPointer<QWidget>& widget : watched_)
            if (widget) widget->removeEventFilter(this);
        watched_.clear();
        control_ = dynamic_cast<Focusable*>(control) ? control : nullptr;
        QWidget* host = control_ ? hostOf(control_) : nullptr;
        if (!host) {
            if (ring_) ring_->hide();
            return;
        }
        if (!ring_)
            ring_ = new FocusRing(host);
        else if (ring_->parentWidget() != host)
            ring_->setParent(host);
        for (QWidget* widget = control_; widget != host; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            watched_.emplace_back(widget);
        }
        place();
    }

    // The window, or the viewport of the first scroll area up from the control.
    static QWidget* hostOf(QWidget* control) {
        QWidget* below = control;
        for (QWidget* widget = control->parentWidget(); widget; widget = widget->parentWidget()) {
            if (const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                area && below == area->viewport())
                return below;
            if (widget->isWindow()) return widget;
            below = widget;
        }
        return nullptr;
    }

    void place() {
        if (!ring_ || !control_) return;
        const FocusOutline outline = dynamic_cast<Focusable*>(control_.data())->focusOutline();
        QWidget* host = ring_->parentWidget();
        const QRectF rect = outline.rect.translated(control_->mapTo(host, QPoint(0, 0)));
        const qreal reach = FocusMarkStyle::reach + 1;  // and a pixel for the edge's smoothing
        const QRect frame = rect.adjusted(-reach, -reach, reach, reach).toAlignedRect();
        ring_->setOutline({rect.translated(-frame.topLeft()), outline.radius});
        ring_->setGeometry(frame);
        if (host->children().last() != ring_) ring_->raise();
        ring_->setVisible(control_->isVisible() && !outline.rect.isEmpty());
    }

    QPointer<QWidget> control_;
    std::vector<QPointer<QWidget>> watched_;
    QPointer<FocusRing> ring_;
};

QPointer<Follower>& follower() {
    static QPointer<Follower> shared;
    return shared;
}

}  // namespace

void installFocusMark() {
    if (!follower() && qApp) follower() = new Follower;
}

void focusOutlineChanged(QWidget* control) {
    if (follower()) follower()->refresh(control);
}

}  // namespace brindlecap
