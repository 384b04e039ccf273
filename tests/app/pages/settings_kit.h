#pragma once
// Helpers for the Settings and setup tests: a model on the fakes, a shown black window for a page,
// and the event loop run until the pages' posted refreshes are done.
#include <QAccessible>
#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/fakes.h"
#include "look/accessible.h"
#include "model/wording.h"
#include "page_kit.h"

namespace settingskit {

using pagekit::flush;

// A shown window, 440 wide, holding one page at the height it wants.
class Shown {
public:
    explicit Shown(QWidget* page) : page_(page) {
        QPalette black = frame_.palette();
        black.setColor(QPalette::Window, Qt::black);
        frame_.setPalette(black);
        frame_.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&frame_);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        column->addStretch(1);
        frame_.resize(440, 1600);
        frame_.show();
        flush();
    }
    QWidget& frame() { return frame_; }

private:
    QWidget frame_;
    QWidget* page_;
};

// The name an assistive technology reads for a widget.
inline QString spoken(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

}  // namespace settingskit
