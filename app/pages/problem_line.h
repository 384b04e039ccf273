#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace brindlecap {

// A settings operation's problem under its control: the sentence in the small font, white at
// 0.72, wrapping as far as it needs, with 4 of space above and 8 below; no sentence, no room. The
// sentence is read out when the line comes into view and whenever it changes to another sentence
// while shown; a sentence that goes away is not.
class ProblemLine : public QWidget {
    Q_OBJECT

public:
    // `announce` reads a sentence out (the model's announcer).
    explicit ProblemLine(std::function<void(const QString&)> announce, QWidget* parent = nullptr);

    void setText(const std::optional<QString>& text);
    const std::optional<QString>& text() const { return text_; }
    QLabel* label() const { return label_; }
    // The space around the sentence (4 above and 8 below unless changed).
    void setSpace(const QMargins& space);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(const QString&)> announce_;
    std::optional<QString> text_;
    QLabel* label_;  // non-owning: our child
};

}  // namespace brindlecap
