#pragma once
// Helpers for the page tests: candidates and rows, running items, a window to show a page in,
// and a pointer that presses, drags and releases through the window as a user's would.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "kit/fakes.h"
#include "model/app_model.h"

namespace pagekit {

using brindlecap::AppModel;

inline corvale::Candidate candidate(const std::string& id, corvale::Category category,
                                    const std::string& title, std::int64_t bytes,
                                    corvale::Safety safety,
                                    corvale::CleanupAction action = corvale::CleanupAction(
                                        corvale::CleanupAction::Trash{{"/nowhere"}})) {
    return corvale::Candidate(id, category, title, "Not used for 30 days.", bytes, std::nullopt,
                              safety, action, std::nullopt, std::nullopt);
}

inline AppModel::DiskRow row(corvale::Category category, corvale::Safety safety,
                             const QString& title, std::vector<corvale::Candidate> items) {
    const std::string id = std::string(safety == corvale::Safety::safe ? "safe" : "review") + "-" +
                           std::string(corvale::rawValue(category));
    return AppModel::DiskRow{id, category, title, safety, std::move(items)};
}

inline corvale::RunningItem item(const std::string& id, corvale::RunningItem::Kind kind,
                                 const std::string& title, corvale::RunningItem::Group group,
                                 std::int64_t memory = 200'000'000) {
    corvale::RunningItem running;
    running.id = id;
    running.kind = kind;
    running.title = title;
    running.group = group;
    running.memory = memory;
    return running;
}

// Runs the posted refreshes of the pages and whatever else is due now.
inline void flush() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A top-level window 440 wide holding the page at its height for that width.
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
        page_->setGeometry(0, 4, 440, page_->heightForWidth(440));
        flush();
    }
    QWindow* handle() { return frame_.windowHandle(); }
    // A point of `widget` in the window's coordinates.
    QPoint at(const QWidget* widget, QPoint point) const { return widget->mapTo(&frame_, point); }
    QPoint centre(const QWidget* widget) const { return at(widget, widget->rect().center()); }

    void press(QPoint point) { QTest::mousePress(handle(), Qt::LeftButton, {}, point); }
    void move(QPoint point) { QTest::mouseMove(handle(), point); }
    void release(QPoint point) {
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
};

}  // namespace pagekit
