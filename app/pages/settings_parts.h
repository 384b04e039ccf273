#pragma once

// Small pieces the Settings tab and the setup page are built from: the settings row, secondary
// text, and buttons whose accessible name or hint differs from their visible title.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "look/accessible.h"
#include "look/fonts.h"

namespace brindlecap {

// The height of one settings row.
inline constexpr int optionHeight = 40;

// One settings row: the title, at least 8 of space, then the control centred vertically; exactly
// 40 high. Takes the title and the control as its children.
QWidget* option(const QString& title, QWidget* control);
QWidget* option(QWidget* title, QWidget* control);

// Text as it stands (never read as markup), in a font and colour, wrapping when `wraps`.
QLabel* plainText(const QString& text, const QFont& font, const QColor& color, bool wraps);
// Text in white at 0.72 (the pages' secondary text), wrapping when `wraps`.
QLabel* secondaryText(const QString& text, const QFont& font, bool wraps);

// One line of text that shrinks to `minimumScale` of its font before it is cut (at the end, or in
// the middle so that a long path keeps its start and its end).
class OneLine : public QWidget {
public:
    OneLine(const QString& text, const QFont& font, const QColor& color, qreal minimumScale,
            Qt::TextElideMode cut, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The font and text as drawn at the present width.
    FittedText fitted() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    qreal minimumScale_;
    Qt::TextElideMode cut_;
};

// A painted button read out under a name (and with a hint) other than its visible title.
template <class Button>
class Labelled : public Button {
public:
    using Button::Button;

    void setAccessibleLabel(const QString& label, const QString& hint = {}) {
        if (label == label_ && hint == hint_) return;
        label_ = label;
        hint_ = hint;
        notifyAccessible(this, QAccessible::NameChanged);
    }

    AccessibleNode accessibleNode() const override {
        AccessibleNode node = Button::accessibleNode();
        if (!label_.isEmpty()) node.label = label_;
        if (!hint_.isEmpty()) node.tip = hint_;
        return node;
    }

private:
    QString label_;
    QString hint_;
};

}  // namespace brindlecap
