#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace brindlecap {

// Catches right clicks on a widget: a right-button press runs the action and goes no further,
// while every left click, hover and scroll passes on to the widget.
class RightClick : public QObject {
    Q_OBJECT

public:
    RightClick(QWidget* target, std::function<void()> action);

    void setAction(std::function<void()> action) { action_ = std::move(action); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> action_;
};

}  // namespace brindlecap
