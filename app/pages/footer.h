#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "look/accessible.h"
#include "look/main_button.h"

class QPainter;

namespace brindlecap {

// The explanation under a page's list: at most two lines (the second cut short when the text is
// longer), with the orange warning mark before it when it is a warning.
struct HintLayout {
    static constexpr qreal minimumHeight = 40;
    static constexpr qreal symbolSize = 13;
    static constexpr qreal symbolSpacing = 6;

    std::optional<QRectF> symbol;
    QStringList lines;
    QRectF text;  // where the lines go, one under the other
    qreal lineHeight = 0;
    qreal height = 0;
};
HintLayout layoutHint(qreal width, const QString& text, bool isWarning, bool keepsRoom);
void paintHint(QPainter& painter, const HintLayout& layout, bool isWarning);

class HintLine : public QWidget, public AccessibleSource {
    Q_OBJECT

public:
    explicit HintLine(QWidget* parent = nullptr);
    void setHint(const QString& text, bool isWarning, bool keepsRoom);
    QString text() const { return text_; }
    bool isWarning() const { return isWarning_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    AccessibleNode accessibleNode() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool isWarning_ = false;
    bool keepsRoom_ = false;
};

// A footer button whose accessibility hint can be set.
class FooterButton : public MainButton {
    Q_OBJECT

public:
    using MainButton::MainButton;
    void setHint(const QString& hint) { hint_ = hint; }
    AccessibleNode accessibleNode() const override;

private:
    QString hint_;
};

// What a page's footer shows.
struct FooterState {
    QString text;
    bool isWarning = false;
    bool keepsRoom = false;     // the explanation is at least 40 high
    bool showsButtons = false;  // the buttons row
    bool showsCancel = false;
    QString title;  // the main button's
    bool isEnabled = false;
    QString buttonHint;  // the main button's accessibility hint

    bool operator==(const FooterState&) const = default;
};

// The explanation and, under it, the buttons: "Cancel" (when asked for) and the main button,
// which share the row.
class PageFooter : public QWidget {
    Q_OBJECT

public:
    explicit PageFooter(QWidget* parent = nullptr);
    void setState(const FooterState& state);
    const FooterState& state() const { return state_; }

    HintLine* hint() const { return hint_; }
    FooterButton* cancelButton() const { return cancel_; }
    FooterButton* mainButton() const { return main_; }

    // Whether the buttons' row shows: as the state says, or while the main button keeps the
    // keyboard.
    bool showsButtons() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void cancelled();
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    FooterState state_;
    HintLine* hint_;
    FooterButton* cancel_;
    FooterButton* main_;
};

}  // namespace brindlecap
