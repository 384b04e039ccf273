#pragma once
// Helpers for the page tests: a window to show a page in, and a pointer that presses, drags and
// releases through the window as a user's would.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <string>
#include <vector>

#include "kit/fakes.h"
#include "kit/records.h"
#include "look/island_page.h"
#include "model/app_model.h"

namespace pagekit {

// Runs the posted refreshes of the pages and whatever else is due now.
inline void flush() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A top-level window 440 wide holding the page at its height for that width, 4 below the top, as
// the island places it: reaching its overreach beyond that above and below.
class Window {
public:
    explicit Window(QWidget* page) : page_(page) {
        page->setParent(&frame_);
        frame_.resize(440, 800);
        frame_.show();
        frame_.activateWindow();
        (void)QTest::qWaitForWindowActive(&frame_);  // keyboard focus needs an active window
        fit();
    }
    void fit() {
        flush();
        const auto* page = qobject_cast<brindlecap::IslandPage*>(page_.data());
        const int reach = page ? page->overreach() : 0;
        page_->setGeometry(0, 4 - reach, 440, page_->heightForWidth(440) + 2 * reach);
        flush();
    }
    // Makes the window as tall as the page, as the island follows a page that got shorter, the
    // pointer staying where it is. When the window no longer covers the pointer, Qt gets what the
    // window system then sends: a leave, without any move.
    void shrinkToPage() {
        fit();
        frame_.resize(frame_.width(), page_->geometry().bottom() + 1);
        flush();
        if (pointer_ && !frame_.rect().contains(*pointer_)) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(handle(), &leave);
            flush();
        }
    }
    QWindow* handle() { return frame_.windowHandle(); }
    // A point of `widget` in the window's coordinates.
    QPoint at(const QWidget* widget, QPoint point) const { return widget->mapTo(&frame_, point); }
    QPoint centre(const QWidget* widget) const { return at(widget, widget->rect().center()); }

    void press(QPoint point) {
        pointer_ = point;
        QTest::mousePress(handle(), Qt::LeftButton, {}, point);
    }
    void move(QPoint point) {
        pointer_ = point;
        QTest::mouseMove(handle(), point);
    }
    void release(QPoint point) {
        pointer_ = point;
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, point);
        flush();
    }
    void click(QPoint point) {
        press(point);
        release(point);
    }
    // Presses at `from`, moves through `through` and releases at the last point.
    void drag(QPoint from, const std::vector<QPoint>& through) {
        press(from);
        for (const QPoint& point : through) move(point);
        release(through.empty() ? from : through.back());
    }

private:
    QWidget frame_;
    QPointer<QWidget> page_;
    std::optional<QPoint> pointer_;  // where the pointer was last put
};

}  // namespace pagekit
