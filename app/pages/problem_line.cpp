#include "pages/problem_line.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "look/fonts.h"
#include "model/hotkey.h"
#include "pages/settings_parts.h"

namespace brindlecap {

ProblemLine::ProblemLine(std::function<void(const QString&)> announce, QWidget* parent)
    : QWidget(parent),
      announce_(std::move(announce)),
      label_(secondaryText({}, Font::small(), true)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(label_);
    setSpace(QMargins(0, 4, 0, 8));
    hide();
}

void ProblemLine::setSpace(const QMargins& space) {
    layout()->setContentsMargins(space);
}

void ProblemLine::setText(const std::optional<QString>& text) {
    if (text == text_) return;
    const bool wasShown = text_.has_value();
    text_ = text;
    label_->setText(text_.value_or(QString()));
    // A voice says nothing for the key symbols of a shortcut the sentence names.
    label_->setAccessibleName(Hotkey::spoken(text_.value_or(QString())));
    if (!text_) {
        hide();
        return;
    }
    // A line that comes into view is read out by its show event; one already in view, here.
    if (wasShown && isVisible() && announce_) announce_(*text_);
    show();
}

void ProblemLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (text_ && announce_) announce_(*text_);
}

}  // namespace brindlecap
